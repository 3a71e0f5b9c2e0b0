# What the window's picture tests share: a private X screen, pictures of the window on it and the
# pixels checked in them. Sourced by pictures.sh (Linux) and windows_picture.sh (Wine); the caller
# defines `shot <file>` and keeps the window's standard error in "$sandbox/window.err".

# The arguments of both: <program> <demo tools folder> <source folder> <pictures folder>.
picture_arguments() {
    exe=$(realpath "$1")
    tools=$(realpath "$2")
    source_dir=$(realpath "$3")
    out=$4
    mkdir -p "$out"
    out=$(realpath "$out")
}

xvfb_pid=""
# Starts Xvfb on a display of its own (its number is written into the folder given) and exports
# DISPLAY, with Vulkan drawn by lavapipe when the machine has it.
start_screen() {
    # (Its output goes nowhere: a server left behind must not hold the test runner's pipe.)
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$1/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.05; done
    [ -s "$1/display" ] || { echo "pictures: Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(head -n1 "$1/display")"
    local lvp=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
    if [ -f "$lvp" ]; then export VK_ICD_FILENAMES=$lvp; fi
}
stop_screen() {
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
    xvfb_pid=""
}

failures=0
fail() { echo "pictures: $*" >&2; failures=$((failures + 1)); }

pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }
expect_pixel() {  # name x y RRGGBB
    local got
    got=$(pixel "$out/$1.png" "$2" "$3")
    [ "$got" = "$4" ] || fail "$1: pixel ($2, $3) is #$got, not #$4"
}

# Waits until the window shows and two pictures taken half a second apart are the same (the
# first snapshot has arrived and nothing moves), then keeps the picture under the name.
settle() {
    local name=$1 file=$out/$1.png previous=$sandbox/previous.png
    rm -f "$previous"
    for _ in $(seq 120); do
        if shot "$file" 2>/dev/null; then
            if [ "$(pixel "$file" 520 320)" != 000000 ] && [ -f "$previous" ] && cmp -s "$file" "$previous"; then
                echo "pictures: $name.png"
                return 0
            fi
            cp "$file" "$previous"
        fi
        sleep 0.5
    done
    fail "$name: the window did not settle ($(cat "$sandbox/window.err"))"
}

# What both programs' windows show, whichever renderer draws them: the product list at 1040 x 640
# with Tape Echo installed, as cards and as a list, and the feedback window on a thread that goes
# on longer than its area (`feedback_thread` sends it through the program command given).
surface=171A20      # the dark palette's surface: the panels' fill
scroll_bar=1E222A   # the central panel's scroll bar: its grab in the toolkit's inactive fill
expect_cards_installed() {  # name
    expect_pixel "$1" 520 320 "$surface"
    expect_pixel "$1" 33 193 E6C878      # Tape Echo's artwork: the tape's body
    expect_pixel "$1" 1033 100 "$scroll_bar"  # the list goes on below the window
}
expect_list() {  # name
    expect_pixel "$1" 27 410 272C35  # Sample Manager's monogram tile: surface_hover
    expect_pixel "$1" 900 160 1E222A  # Tape Echo's REMOVE: surface_alt
}
feedback_thread() {  # program command...
    "$@" feedback send --about aurora-synth --name Ann \
        "The glass pad is lovely. Could it get a slower attack?" >/dev/null
    for n in 1 2 3; do
        "$@" feedback send --thread 1 "A further thought, number $n: the release could be longer too." >/dev/null
    done
}
expect_feedback_form() {  # name
    expect_pixel "$1" 893 607 254B54  # the entry shows as selected while the window is open
    expect_pixel "$1" 500 250 1E222A  # the new-feedback text field
}
# Scrolled to its newest message: QEL's reply, then the user's further messages.
expect_feedback_thread() {  # name
    expect_pixel "$1" 250 128 254B54  # the selected thread
    expect_pixel "$1" 740 160 1E222A  # QEL's reply: surface_alt
    expect_pixel "$1" 740 240 171A20  # the user's bubble: surface
    expect_pixel "$1" 765 300 1E222A  # the messages' own scroll bar
    expect_pixel "$1" 766 505 171A20  # and no second one for the column around it
}
