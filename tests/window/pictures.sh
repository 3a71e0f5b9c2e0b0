#!/usr/bin/env bash
# The real window under Xvfb, drawn by Vulkan on lavapipe, against the demo service: writes a PNG
# of each screen into the build tree, checks a few pixels against the palette and checks that no
# OpenGL library is ever mapped into the program.
#
#   pictures.sh <qel-vantry> <demo tools folder> <source folder> <pictures folder>
set -euo pipefail
# Under the sanitizers the leak checker would judge the exit code by what the Vulkan driver
# (lavapipe) and the X libraries keep until the process ends; the window's own code is checked for
# leaks by the headless tests.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
# shellcheck source=tests/window/screen.sh
source "$(dirname "$(realpath "$0")")/screen.sh"
picture_arguments "$@"

window_pid=""
slow_pid=""
locked=""
# A file the removal can't delete: immutable for root, in a read-only folder for anyone else.
lock_file() { if [ "$(id -u)" -eq 0 ]; then chattr +i "$1"; else chmod a-w "$(dirname "$1")"; fi; }
unlock_file() {
    if [ "$(id -u)" -eq 0 ]; then chattr -i "$1"; else chmod u+w "$(dirname "$1")"; fi
    locked=""
}
demo_extra_cleanup() {
    if [ -n "$locked" ]; then unlock_file "$locked" || true; fi
    stop_window
    if [ -n "$slow_pid" ]; then kill "$slow_pid" 2>/dev/null || true; wait "$slow_pid" 2>/dev/null || true; fi
    stop_screen
}
# shellcheck source=scripts/demo-env
source "$source_dir/scripts/demo-env"
start_screen "$sandbox"

# The window opens at the top left of the empty X screen, 1040 x 640.
shot() { import -window root -crop 1040x640+0+0 +repage "$1"; }

start_window() {
    "$exe" "$@" 2>"$sandbox/window.err" &
    window_pid=$!
}
stop_window() {
    if [ -n "$window_pid" ]; then kill "$window_pid" 2>/dev/null || true; wait "$window_pid" 2>/dev/null || true; fi
    window_pid=""
}

no_opengl() {
    if grep -E 'lib(GL|GLX|EGL|OpenGL|GLESv2)[.-]' "/proc/$window_pid/maps" >/dev/null; then
        fail "an OpenGL library is mapped: $(grep -oE '[^ ]*lib(GL|GLX|EGL|OpenGL|GLESv2)[^ ]*' "/proc/$window_pid/maps" | sort -u | tr '\n' ' ')"
    fi
    grep -q libvulkan "/proc/$window_pid/maps" || fail "Vulkan is not loaded"
}

# Whether a region (x y w h) holds a colour exactly: a stroke, or the core of a text's glyphs.
has_colour() {  # name x y w h RRGGBB
    convert "$out/$1.png" -crop "$4x$5+$2+$3" +repage txt:- | grep -ci "#$6" >/dev/null
}
expect_colour() { has_colour "$@" || fail "$1: no #$6 in $4x$5+$2+$3"; }
expect_no_colour() { ! has_colour "$@" || fail "$1: #$6 in $4x$5+$2+$3"; }
# The lines of light text in a region: runs of pixel rows that hold a light pixel.
text_lines() {  # name x y w h
    convert "$out/$1.png" -crop "$4x$5+$2+$3" +repage -colorspace gray -threshold 55% \
        -scale "1x$5!" txt:- | awk 'NR > 1 { lit = $0 !~ /gray\(0\)|#000000/; if (lit && !was) n++; was = lit } END { print n + 0 }'
}
expect_lines() {  # name x y w h least most
    local n
    n=$(text_lines "$1" "$2" "$3" "$4" "$5")
    [ "$n" -ge "$6" ] && [ "$n" -le "$7" ] || fail "$1: $n lines of text in $4x$5+$2+$3, not $6 to $7"
}
# How wide the light text in a region is: from its first lit column to its last.
text_width() {  # name x y w h
    convert "$out/$1.png" -crop "$4x$5+$2+$3" +repage -colorspace gray -threshold 55% \
        -scale "${4}x1!" txt:- | awk -F'[,:]' 'NR > 1 && $0 !~ /gray\(0\)|#000000/ { if (first == "") first = $1; last = $1 } END { print (first == "" ? 0 : last - first + 1) }'
}

# How wide the pixels of exactly one colour spread in a region: a text's width in its colour.
colour_width() {  # name x y w h RRGGBB
    convert "$out/$1.png" -crop "$4x$5+$2+$3" +repage -fill white -opaque "#$6" -fill black \
        +opaque white -scale "${4}x1!" txt:- | awk -F'[,:]' 'NR > 1 && $0 !~ /gray\(0\)|#000000/ { if (first == "") first = $1; last = $1 } END { print (first == "" ? 0 : last - first + 1) }'
}
# The lines of text in exactly one colour in a region.
colour_lines() {  # name x y w h RRGGBB
    convert "$out/$1.png" -crop "$4x$5+$2+$3" +repage -fill white -opaque "#$6" -fill black \
        +opaque white -scale "1x$5!" txt:- | awk 'NR > 1 { lit = $0 !~ /gray\(0\)|#000000/; if (lit && !was) n++; was = lit } END { print n + 0 }'
}
expect_width() {  # name x y w h RRGGBB least most
    local n
    n=$(colour_width "$1" "$2" "$3" "$4" "$5" "$6")
    [ "$n" -ge "$7" ] && [ "$n" -le "$8" ] || fail "$1: #$6 spreads $n points in $4x$5+$2+$3, not $7 to $8"
}

# The welcome screen: the plug-in folders are not there yet.
start_window
settle welcome
expect_pixel welcome 520 320 "$surface"
no_opengl
stop_window

# The format choice: the machine is set up, no format chosen yet.
mkdir -p "$QEL_VANTRY_CLAP" "$QEL_VANTRY_VST3"
start_window
settle formats
expect_pixel formats 520 320 "$surface"
stop_window

# The removal confirmation: "uninstall" without a console (no standard output).
"$exe" uninstall >&- 2>"$sandbox/window.err" &
window_pid=$!
settle removal
expect_pixel removal 520 320 "$surface"
expect_pixel removal 190 199 1E222A  # "Keep it", as high as "Remove everything" beside it
stop_window

# The product list: the formats are chosen on the command line, which the window then follows.
"$exe" formats clap >/dev/null
start_window
settle cards
expect_pixel cards 520 320 "$surface"
# Closing the window (as a window manager asks) ends the program with exit code 0.
close_and_expect() {  # exit code
    local id rc=0
    id=$(xdotool search --pid "$window_pid" --name "QEL Vantry" | head -n1)
    [ -n "$id" ] || { fail "no window of the program to close"; stop_window; return; }
    "$source_dir/tests/window/close_window.py" "$id"
    for _ in $(seq 50); do kill -0 "$window_pid" 2>/dev/null || break; sleep 0.1; done
    wait "$window_pid" || rc=$?
    window_pid=""
    [ "$rc" -eq "$1" ] || fail "closing the window gave exit code $rc, not $1"
}
close_and_expect 0

# The product list with one product installed, driven by clicks where the controls are laid out
# at 1040 x 640: the list view, a card's menu, a card asking to confirm a removal, the settings
# window; then the same in narrower windows, down to 560 x 480 (the smallest the window allows),
# where the toolbar's list controls take a line of their own below the brand.
click() { xdotool mousemove "$1" "$2" click 1; sleep 0.3; }
# A picture of the window at its present size.
sized() {  # name width height
    sleep 1
    import -window root -crop "$2x$3+0+0" +repage "$out/$1.png"
    echo "pictures: $1.png"
}
resize() { xdotool search --sync --name "QEL Vantry" windowsize "$1" "$2"; }
"$exe" install zz.qel.tape-echo >/dev/null
start_window
settle cards-installed
expect_cards_installed cards-installed
click 946 31  # List
settle list
expect_list list
click 901 31  # Cards
click 301 322  # Tape Echo's "…"
xdotool mousemove 800 250
settle card-menu
expect_pixel card-menu 290 312 1E222A  # the "…" button stays in sight, its menu below it
expect_pixel card-menu 300 341 343A45  # the menu's top edge, just under the button
click 800 250  # elsewhere: the menu closes
click 150 322  # Tape Echo's REMOVE
settle confirm-card
expect_pixel confirm-card 183 312 FF707A  # the confirming "Remove": danger
click 1002 31  # Settings
settle settings
expect_pixel settings 660 183 1E222A  # the VST3 box, not ticked: the inactive fill
# The window's title is a heading (16 points, semi-bold): "Settings" takes 62 points, about 50
# in the 13-point regular face.
[ "$(text_width settings 640 60 120 24)" -ge 58 ] || fail "settings: the title is not a heading"
resize 560 640
sized settings-narrow 560 640
click 522 31  # Settings again, at the right end of the brand's line: closes the window
sized confirm-card-narrow 560 640
click 466 31  # List
sized list-narrow 560 640
# The smallest window, sorted by "Recently updated", the sort order with the longer text.
resize 560 480
click 255 72  # the sort choice
click 255 110  # "Recently updated"
sized smallest-list-recent 560 480
expect_pixel smallest-list-recent 6 65 254B54  # "All", whole at the left margin: selected
expect_pixel smallest-list-recent 553 130 "$scroll_bar"
click 421 31  # Cards
sized smallest-cards-recent 560 480
expect_pixel smallest-cards-recent 6 65 254B54
expect_pixel smallest-cards-recent 553 130 "$scroll_bar"
resize 800 640
sized medium-cards-recent 800 640
click 706 31  # List
sized medium-list-recent 800 640
resize 1040 640
sized wide-list-recent 1040 640
click 901 31  # Cards
sized wide-cards-recent 1040 640
stop_window

# The feedback window: a thread whose first message QEL has answered (the demo service answers
# every new thread) and which goes on longer than its area, the window opened from the status
# line's entry, then the thread itself; then the main window made as small as it goes.
feedback_thread "$exe"
start_window
settle feedback-entry
expect_pixel feedback-entry 893 607 1E222A  # the entry in the toolkit's own fill
xdotool mousemove 1000 619 click 1 mousemove 1200 700
settle feedback-form
expect_feedback_form feedback-form
[ "$(text_width feedback-form 80 61 120 24)" -ge 70 ] || fail "feedback-form: the title is not a heading"
# A paragraph in "Write here…" wraps at blanks within the field; the reply field the same. Each
# keeps its text while the other is shown.
# (ASCII only: xdotool can't type other characters into Xvfb's keymap; the headless tests type
# them.)
long_text="The glass pad in Aurora Synth 1.4.2 is lovely, but its attack is too fast for slow strings: could it go down to 0.5 s? Greetings from Cologne, Ann."
long_reply="Thanks! A slower attack would make it perfect for the long string parts in my film cue, version 2.0.1 or later."
xdotool mousemove 500 200 click 1 sleep 0.3 type --delay 4 "$long_text"
xdotool mousemove 1200 700
sized compose-1040 1040 640
expect_lines compose-1040 300 145 460 140 2 3
expect_colour compose-1040 294 200 1 20 4CC9D8  # the field being edited: the selection stroke
xdotool mousemove 150 128 click 1 mousemove 1200 700
settle feedback-thread
expect_feedback_thread feedback-thread
xdotool mousemove 530 445 click 1 sleep 0.3 type --delay 4 "$long_reply"
xdotool mousemove 1200 700
sized reply-1040 1040 640
expect_lines reply-1040 300 423 460 46 2 3
# In the smallest main window the feedback window shrinks to fit above the status line, its
# close button in reach and the entry still in sight.
resize 560 480
sized feedback-small 560 480
expect_pixel feedback-small 539 18 F4F5F7  # the close button's cross
expect_pixel feedback-small 536 250 1E222A  # the messages' own scroll bar
expect_pixel feedback-small 547 250 171A20  # and no second one beside it
expect_pixel feedback-small 490 450 254B54  # the "Feedback" entry, shown selected
sized reply-560 560 480
expect_lines reply-560 248 318 290 46 3 3
click 60 45  # New feedback: the form, its heading and fields whole in the narrower column
xdotool mousemove 1200 780
sized feedback-form-small 560 480
sized compose-560 560 480
expect_lines compose-560 248 112 290 138 3 4
expect_pixel feedback-form-small 480 290 1E222A  # the e-mail field, on a line of its own
stop_window

# A long list: 120 products, far more than the window holds; the central panel's scroll bar
# says so (its grab is short, near the top).
"$tools/demo-catalogue" "$sandbox/many" --many 120 >/dev/null
cp "$sandbox/many/index.json" "$sandbox/many/index.sig" "$sandbox/served/"
rm -f "$sandbox/served/archives"
ln -s "$sandbox/many/archives" "$sandbox/served/archives"
start_window
settle long-cards
click 946 31  # List
xdotool mousemove 1200 780
settle long-list
expect_pixel long-list 1033 80 "$scroll_bar"  # the grab, at the top
expect_pixel long-list 1033 400 101216  # the track below it: extreme_bg
stop_window

# Names of any length (the index sets no limit): a product's removal question stays inside its
# card at 1040 and 936 wide, where Keep would otherwise lie on or under the next card, and inside
# its row in a 560-wide list. In a home and plug-in folders of their own, with the products
# installed so that their cards offer REMOVE.
orchestral="Orchestral Cinematic String Ensemble Deluxe Edition"
"$tools/demo-catalogue" "$sandbox/named" --named "$orchestral" --named "Spectral Reverb FX IR" \
    --named "$orchestral Film Scores" --named "Aurora Factory Library" >/dev/null
cp "$sandbox/named/index.json" "$sandbox/named/index.sig" "$sandbox/served/"
rm -f "$sandbox/served/archives"
ln -s "$sandbox/named/archives" "$sandbox/served/archives"
saved_folders=("$QEL_VANTRY_HOME" "$QEL_VANTRY_CLAP" "$QEL_VANTRY_VST3" "$QEL_VANTRY_PRESETS")
export QEL_VANTRY_HOME=$sandbox/named-home QEL_VANTRY_CLAP=$sandbox/named-plugins/CLAP
export QEL_VANTRY_VST3=$sandbox/named-plugins/VST3 QEL_VANTRY_PRESETS=$sandbox/named-presets
mkdir -p "$QEL_VANTRY_CLAP" "$QEL_VANTRY_VST3"
"$exe" formats clap >/dev/null
for n in 1 2 3; do "$exe" install "zz.qel.named-$n" >/dev/null; done
start_window
settle named-cards-1040
click 489 351  # the first Orchestral card's REMOVE
xdotool mousemove 1200 780
sized named-confirm-1040 1040 640
expect_colour named-confirm-1040 365 375 120 30 FF707A  # "Remove", inside the card
expect_lines named-confirm-1040 365 336 295 30 2 2     # the question, wrapped above it
# Nothing of "Keep" between the card's content and the next card's.
expect_no_colour named-confirm-1040 661 372 44 36 F4F5F7
resize 936 640
sized named-confirm-936 936 640
expect_colour named-confirm-936 484 378 110 30 FF707A
expect_no_colour named-confirm-936 898 372 38 40 F4F5F7
# The list at 560 wide: the question of the 63-character name, with both buttons, lies between
# the row's tile and its right edge, the name cut.
resize 560 600
click 466 31  # List
click 437 279  # the Film Scores row's REMOVE
xdotool mousemove 1200 780
sized named-list-confirm-560 560 600
expect_pixel named-list-confirm-560 30 279 272C35  # the tile, whole
expect_colour named-list-confirm-560 112 266 54 26 FF707A
expect_colour named-list-confirm-560 66 266 40 26 F4F5F7  # "Keep"
expect_no_colour named-list-confirm-560 538 266 22 26 F4F5F7
stop_window
QEL_VANTRY_HOME=${saved_folders[0]} QEL_VANTRY_CLAP=${saved_folders[1]}
QEL_VANTRY_VST3=${saved_folders[2]} QEL_VANTRY_PRESETS=${saved_folders[3]}

# The status line with the program's update ready and a reply waiting, the list's rows, a running
# "Install all", the feedback form offline and the removed screen, each at 1040 x 640, 800 x 600
# and 560 x 480: the left part of the status line never runs into its right part. A second
# service on the same files holds each archive three seconds, so that the job is seen running.
"$exe" setup >/dev/null
cp "$sandbox/catalogue/next/index.json" "$sandbox/catalogue/next/index.sig" "$served/"
rm -f "$served/archives"
ln -s "$sandbox/catalogue/archives" "$served/archives"
"$tools/demo-service" "$served" --port-file "$sandbox/slow-port" --idle-exit 120 --archive-delay 3000 2>/dev/null &
slow_pid=$!
for _ in $(seq 400); do [ -s "$sandbox/slow-port" ] && break; sleep 0.05; done
[ -s "$sandbox/slow-port" ] || fail "the second demo service did not start"
QEL_VANTRY_SERVICE="http://127.0.0.1:$(tr -d '\r\n' <"$sandbox/slow-port")/"
export QEL_VANTRY_SERVICE
# This service numbers its threads from 1 again, and thread 1's replies are marked read here
# already: the second message starts a thread whose reply waits unread.
"$exe" feedback send "Does Tape Echo keep its presets across updates?" >/dev/null
"$exe" feedback send "And do its presets show in Bitwig Studio?" >/dev/null
# The installed copy updates itself: its window offers the restart.
"$XDG_DATA_HOME/Programs/QEL Vantry/qel-vantry" 2>"$sandbox/window.err" &
window_pid=$!
settle update-ready
expect_pixel update-ready 826 618 4CC9D8  # "Restart", in the accent
expect_pixel update-ready 895 618 4CC9D8  # "Feedback · a new reply", in the accent
# Every hover text in the body style and the text colour, whatever the button under it.
# The text colour of "Check for updates" spreads about 90 points in the body style (over 110 at
# the ↻'s 16-point semi-bold); the other two are in the text colour, not their buttons' accent.
xdotool mousemove 170 31
sized hover-check 1040 640
expect_width hover-check 196 31 150 16 F4F5F7 80 104
xdotool mousemove 846 618
sized hover-restart 1040 640
expect_colour hover-restart 772 596 262 7 F4F5F7
expect_no_colour hover-restart 772 596 262 7 4CC9D8
xdotool mousemove 960 618
sized hover-feedback 1040 640
expect_colour hover-feedback 650 596 384 7 F4F5F7
expect_no_colour hover-feedback 650 596 384 7 4CC9D8
# The visuals' strokes on a button: the pointer over it, then pressed.
xdotool mousemove 946 31
sized hovered-button 1040 640
expect_pixel hovered-button 932 31 4A5260
xdotool mousedown 1
sized pressed-button 1040 640
expect_pixel pressed-button 932 31 4CC9D8
xdotool mouseup 1  # List
sized rows-1040 1040 640
resize 800 600
sized rows-800 800 600
resize 560 480
sized rows-560 560 480
expect_pixel rows-560 345 452 1E222A  # "Restart" whole beside the cut "checked just now…"
click 255 31  # Install all (4)
sized install-all-560 560 480
resize 800 600
sized install-all-800 800 600
resize 1040 640
sized install-all-1040 1040 640
# The progress bar's fill, in the left part of the status line.
convert "$out/install-all-1040.png" -crop 600x24+0+606 +repage txt:- | grep -c '#4CC9D8' >/dev/null ||
    fail "install-all-1040: no progress bar filled in the accent"
settle installed-all
# The service goes away; the feedback window opened now fails to reach it.
kill "$slow_pid"; wait "$slow_pid" 2>/dev/null || true; slow_pid=""
xdotool mousemove 1010 619 sleep 0.3 click 1 sleep 0.3 mousemove 1200 780
sleep 1
click 340 337  # Sent with it
xdotool mousemove 1200 780
sized feedback-offline-1040 1040 640
resize 800 600
sized feedback-offline-800 800 600
resize 560 480
sized feedback-offline-560 560 480
expect_pixel feedback-offline-560 519 93 F4F5F7  # the About box's arrow, inside the column
# "Installed: …" broken at blanks only: a version near the line's end moves whole.
xdotool mousemove 400 300 click 5 click 5 click 5 click 5 mousemove 1200 780
sized sent-with-it-560 560 480
expect_lines sent-with-it-560 263 292 270 44 3 3  # "Installed: …" in three lines
# Closed and opened again in the smallest window: laid out whole in its first frame.
xdotool mousemove 530 458 click 1 sleep 0.3 click 1 mousemove 1200 780
sized feedback-reopened-560 560 480
# A send that fails at this size, with "Sent with it" closed: "Send" stands near the column's
# bottom edge, and the column scrolls so that the whole message below it shows.
click 300 234  # Sent with it: closed
xdotool mousemove 400 200 click 4 click 4 click 4 click 4 click 4
xdotool mousemove 400 180 click 1 sleep 0.3 type --delay 4 "$long_text"
xdotool mousemove 1200 780
sized send-ready-560 560 480
xdotool mousemove 300 378 click 1 mousemove 1200 780
sized send-failed-560 560 480
# Both lines of the message in the danger colour, above the column's bottom edge.
[ "$(colour_lines send-failed-560 242 300 290 124 FF707A)" -eq 2 ] ||
    fail "send-failed-560: the message is not whole in view"
xdotool mousemove 530 458 sleep 0.3 click 1 sleep 0.3 mousemove 1200 780  # closes it
resize 1040 640
# A removal that fails on a plug-in file that can't be deleted leaves the offer to restart, and
# so does keeping the program after it.
locked=$(find "$QEL_VANTRY_CLAP" -type f | head -n1)
lock_file "$locked"
click 1002 31  # Settings
click 722 253  # Remove QEL Vantry…
sleep 0.5
click 90 199  # Remove everything
settle removal-failed-1040
expect_colour removal-failed-1040 821 606 50 24 4CC9D8  # "Restart", in the accent
click 190 199  # Keep it
xdotool mousemove 1200 780
settle removal-kept-1040
expect_colour removal-kept-1040 821 606 50 24 4CC9D8
unlock_file "$locked"
click 1002 31  # Settings
click 722 253  # Remove QEL Vantry…
sleep 0.5
click 90 199  # Remove everything
settle removed-1040
expect_pixel removed-1040 830 608 171A20  # no "Restart" once the program is removed
resize 800 600
sized removed-800 800 600
resize 560 480
sized removed-560 560 480
stop_window

# No Vulkan device: the window can't open, says why, and the commands still work.
rc=0
VK_ICD_FILENAMES=$sandbox/no-such-driver.json "$exe" 2>"$sandbox/window.err" || rc=$?
err=$(cat "$sandbox/window.err")
[ "$rc" -eq 1 ] || fail "without a Vulkan device the exit code is $rc"
case $err in
    "qel-vantry: the window can't open ("*"); the commands still work: qel-vantry --help") ;;
    *) fail "without a Vulkan device: $err" ;;
esac
VK_ICD_FILENAMES=$sandbox/no-such-driver.json "$exe" formats >/dev/null || fail "a command failed without Vulkan"

[ "$failures" -eq 0 ] || exit 1
echo "pictures: every picture is in $out"
