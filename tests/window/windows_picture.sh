#!/usr/bin/env bash
# The Windows program's window under Wine on Xvfb, drawn through Wine's Vulkan on lavapipe, against
# the demo service (itself run under Wine): writes a PNG of the first screen into the build tree,
# checks pixels against the palette and closes the window as a window manager does; then the
# removal confirmation that the uninstall entry opens, and what it removes once confirmed. Then the
# window drawn by DirectX 12 (the renderer where Vulkan can't start): the product list as cards and
# as a list, and the feedback window, checked as the Linux pictures are. Then checks what lets the
# program start on a machine without a Vulkan runtime: the program imports neither the Vulkan
# loader, nor DirectX 12's libraries, nor OpenGL, and without the loader the window says why it
# can't open while the commands work.
#
#   windows_picture.sh <qel-vantry.exe> <demo tools folder> <source folder> <pictures folder>
#                      <window_direct3d12.exe> <lavapipe folder of scripts/fetch-lavapipe>
set -euo pipefail
# shellcheck source=tests/window/screen.sh
source "$(dirname "$(realpath "$0")")/screen.sh"
picture_arguments "$@"
direct3d12_exe=$(realpath "$5")
lavapipe=$(realpath -m "$6")
[ -f "$lavapipe/lvp_icd.json" ] || {
    echo "pictures: no lavapipe for DirectX 12 in $lavapipe: run scripts/fetch-lavapipe" >&2
    exit 1
}

# A Wine prefix and an X screen of the test's own, ready before the demo's sandbox: the first Wine
# program starts the prefix's desktop on the display it finds.
wine_dir=$(mktemp -d "${TMPDIR:-/tmp}/qel-vantry-wine-XXXXXX")
export WINEPREFIX=$wine_dir/prefix WINEDEBUG=-all
unset WINEDLLOVERRIDES
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
wine=$source_dir/scripts/wine-run
# The demo's tools, started by demo-env, are the Windows ones.
windows_tool() { "$wine" "$1.exe" "${@:2}"; }
tool_runner=windows_tool

window_pid=""
start_window() {
    "$wine" "$exe" "$@" 2>"$sandbox/window.err" &
    window_pid=$!
}
stop_window() {
    if [ -n "$window_pid" ]; then kill "$window_pid" 2>/dev/null || true; wait "$window_pid" 2>/dev/null || true; fi
    window_pid=""
}
demo_extra_cleanup() {
    stop_window
    # Every Wine program of the prefix (the demo service too) ends with its server.
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    stop_screen
    rm -rf "$wine_dir"
}
window_id() { xdotool search --name '^QEL Vantry$' 2>/dev/null | head -n1; }
shot() {
    local id
    id=$(window_id)
    [ -n "$id" ] && import -window "$id" "$1"
}

trap demo_extra_cleanup EXIT  # until the demo's own clean-up, which calls it, takes over
start_screen "$wine_dir"
# shellcheck source=scripts/demo-env
source "$source_dir/scripts/demo-env"

# The welcome screen (the plug-in folders are not there yet), closed as a window manager asks:
# the program ends with exit code 0.
start_window
settle windows-welcome
expect_pixel windows-welcome 520 320 "$surface"
size=$(identify -format '%wx%h' "$out/windows-welcome.png")
[ "$size" = 1040x640 ] || fail "the window is $size, not 1040x640"
close_window() {
    local id rc=0
    if id=$(window_id) && [ -n "$id" ]; then
        "$source_dir/tests/window/close_window.py" "$id"
        for _ in $(seq 100); do kill -0 "$window_pid" 2>/dev/null || break; sleep 0.1; done
        if kill -0 "$window_pid" 2>/dev/null; then
            fail "the window did not close when asked"
            stop_window
        else
            wait "$window_pid" || rc=$?
            window_pid=""
            [ "$rc" -eq 0 ] || fail "closing the window gave exit code $rc, not 0"
        fi
    else
        fail "no window of the program to close"
        stop_window
    fi
}
close_window

# The uninstall entry's command line as Windows starts it, with no console and no standard stream
# (`start` hands the program none): the removal confirmation opens, and nothing goes before
# "Remove everything" is clicked.
mkdir -p "$QEL_VANTRY_CLAP" "$QEL_VANTRY_VST3"
"$wine" "$exe" formats clap >/dev/null
"$wine" "$exe" install zz.qel.tape-echo >/dev/null || fail "Tape Echo did not install"
placed=$(find "$QEL_VANTRY_CLAP" -type f | head -n1)
[ -n "$placed" ] || fail "Tape Echo placed no CLAP file"
: >"$sandbox/window.err"
"$wine" start /wait /unix "$exe" uninstall <&- >&- 2>&- &
window_pid=$!
settle windows-removal
expect_pixel windows-removal 32 194 FF707A  # "Remove everything": danger
[ -f "$placed" ] && [ -f "$QEL_VANTRY_HOME/state.json" ] ||
    fail "the uninstall entry removed files before the removal was confirmed"
if id=$(window_id) && [ -n "$id" ]; then
    xdotool mousemove --window "$id" 97 181 click 1
    for _ in $(seq 100); do [ -e "$QEL_VANTRY_HOME" ] || break; sleep 0.2; done
    settle windows-removed
    expect_pixel windows-removed 32 194 "$surface"  # the button is gone
    [ ! -e "$placed" ] && [ ! -e "$QEL_VANTRY_HOME" ] || fail "Remove everything left files behind"
fi
close_window  # `start /wait` ends with the program

# The window drawn by DirectX 12 alone (Wine's own DirectX 12 runs on Vulkan, so the program never
# chooses it here by itself). Wine 8's DirectX 12 binds descriptor tables only on a Vulkan device
# with descriptor indexing, which the system's lavapipe lacks: this program alone runs on the newer
# one of scripts/fetch-lavapipe. On a machine set up (the Visual C++ runtime there too), with Tape
# Echo installed and a feedback thread: the cards, the list, the feedback window and the thread,
# then the window made smaller, and a normal close.
mkdir -p "$QEL_VANTRY_CLAP" "$QEL_VANTRY_VST3"
"$wine" reg add 'HKLM\SOFTWARE\Microsoft\VisualStudio\14.0\VC\Runtimes\x64' /v Version \
    /t REG_SZ /d v14.40.33810.00 /f >/dev/null 2>&1
"$wine" "$exe" formats clap >/dev/null
"$wine" "$exe" install zz.qel.tape-echo >/dev/null || fail "Tape Echo did not install"
feedback_thread "$wine" "$exe"
VK_ICD_FILENAMES=$lavapipe/lvp_icd.json VK_DRIVER_FILES=$lavapipe/lvp_icd.json \
    LD_LIBRARY_PATH=$lavapipe/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} \
    "$wine" "$direct3d12_exe" 2>"$sandbox/window.err" &
window_pid=$!
# A click where the controls are laid out at 1040 x 640, then the pointer off the window.
click() {
    xdotool mousemove --window "$(window_id)" "$1" "$2" click 1 sleep 0.3 mousemove 1279 799
}
settle direct3d12-cards
size=$(identify -format '%wx%h' "$out/direct3d12-cards.png")
[ "$size" = 1040x640 ] || fail "direct3d12: the window is $size, not 1040x640"
expect_cards_installed direct3d12-cards
if id=$(window_id) && [ -n "$id" ]; then
    click 946 31  # List
    settle direct3d12-list
    expect_list direct3d12-list
    click 1000 619  # the status line's Feedback entry
    settle direct3d12-feedback-form
    expect_feedback_form direct3d12-feedback-form
    click 150 128  # the thread
    settle direct3d12-feedback-thread
    expect_feedback_thread direct3d12-feedback-thread
    xdotool windowsize "$id" 700 520
    sleep 1
    settle direct3d12-smaller
    size=$(identify -format '%wx%h' "$out/direct3d12-smaller.png")
    [ "$size" = 700x520 ] || fail "direct3d12-smaller: the window is $size, not 700x520"
    # The feedback window shrinks with it: its thread and the status line's entry, selected.
    expect_pixel direct3d12-smaller 200 105 254B54
    expect_pixel direct3d12-smaller 630 490 254B54
fi
close_window
[ ! -s "$sandbox/window.err" ] || fail "direct3d12: $(tr -d '\r' <"$sandbox/window.err")"

# The program binds Vulkan, DirectX 12 and DXGI at run time: none of them is imported, nor OpenGL.
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
for dll in vulkan-1.dll d3d12.dll dxgi.dll opengl32.dll; do
    if grep -qx "$dll" <<<"$imports"; then fail "the program imports $dll"; fi
done

# Without a Vulkan runtime (Wine's loader turned off, which takes Wine's DirectX 12 with it): the
# window can't open and names both renderers' reasons, exit code 1, and the commands still work.
rc=0
WINEDLLOVERRIDES=vulkan-1=d "$wine" "$exe" 2>"$sandbox/window.err" || rc=$?
err=$(tr -d '\r' <"$sandbox/window.err")
[ "$rc" -eq 1 ] || fail "without a Vulkan runtime the exit code is $rc"
expected="qel-vantry: the window can't open (Vulkan is not available: Vulkan: Loader not found; DirectX 12: D3D12CreateDevice on every adapter and WARP failed (HRESULT 0x80004005)); the commands still work: qel-vantry --help"
[ "$err" = "$expected" ] || fail "without a Vulkan runtime: $err"
WINEDLLOVERRIDES=vulkan-1=d "$wine" "$exe" formats >/dev/null ||
    fail "a command failed without a Vulkan runtime"

[ "$failures" -eq 0 ] || exit 1
echo "pictures: the Windows window's pictures are in $out"
