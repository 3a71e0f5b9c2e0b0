#!/usr/bin/env bash
# The real window's start, idle and memory figures under Xvfb with Vulkan on lavapipe:
#   - time from start to the first frame on screen, with the service unreachable (three starts);
#   - CPU used over 10 seconds by a window left alone, with the pointer resting inside it, with a
#     text field focused (the pointer away, then resting on the field), and unmapped;
#   - peak memory of the window showing 1,000 products.
# Given qel-vantry.exe it runs the Windows program under Wine (a private prefix of its own) and
# measures its idle CPU only, counted on the .exe's own process.
#
#   window_metrics.sh <qel-vantry[.exe]> <demo tools folder> <source folder>
set -euo pipefail
exe=$(realpath "$1")
tools=$(realpath "$2")
source_dir=$(realpath "$3")
on_wine=false
[[ $exe == *.exe ]] && on_wine=true

xvfb_pid=""
window_pid=""
wine_dir=""
demo_extra_cleanup() {
    if [ -n "$window_pid" ]; then kill "$window_pid" 2>/dev/null || true; wait "$window_pid" 2>/dev/null || true; fi
    if [ -n "$wine_dir" ]; then
        "$wineserver" -k 2>/dev/null || true
        "$wineserver" -w 2>/dev/null || true
        rm -rf "$wine_dir"
    fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
if $on_wine; then
    wine_dir=$(mktemp -d "${TMPDIR:-/tmp}/qel-vantry-wine-XXXXXX")
    export WINEPREFIX=$wine_dir/prefix WINEDEBUG=-all
    unset WINEDLLOVERRIDES
    wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
fi
# shellcheck source=scripts/demo-env
source "$source_dir/scripts/demo-env"

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$sandbox/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$sandbox/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$sandbox/display")"
lvp=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
[ -f "$lvp" ] && export VK_ICD_FILENAMES=$lvp

# 1. The first frame, with nothing listening at the service address, three times.
# The X server compiles its keyboard map for the first client that asks for it, which would
# otherwise be counted in the first start: a client of its own asks first.
xdotool getmouselocation >/dev/null
if ! $on_wine; then
    for _ in 1 2 3; do
        first=$(QEL_VANTRY_SERVICE=http://127.0.0.1:9/ python3 "$source_dir/bench/first_frame.py" "$exe")
        echo "first frame on screen: ${first} ms after start (service unreachable)"
    done
fi

# 2. Idle CPU: the window left alone for 10 seconds once the first job is over, the pointer
# outside it; then with the pointer resting inside it (a system that answers each change of the
# pointer's shape with a "move" to the same place must not make it draw); then with the feedback
# window's text field holding the keyboard (a steady caret asks for no frames), the pointer away
# and then resting on the field; then unmapped with the field still holding it. Each should be 0
# but for the X server's own events.
xdotool mousemove 1270 790
if $on_wine; then
    QEL_VANTRY_SERVICE=http://127.0.0.1:9/ "$source_dir/scripts/wine-run" "$exe" 2>/dev/null &
else
    QEL_VANTRY_SERVICE=http://127.0.0.1:9/ "$exe" 2>/dev/null &
fi
window_pid=$!
window=""
for _ in $(seq 600); do
    window=$(xdotool search --name '^QEL Vantry$' 2>/dev/null | head -n1) && [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "window_metrics: no window appeared" >&2; exit 1; }
sleep 3
# The process that draws: the program itself, or under Wine the .exe's own process (found by the
# prefix in its environment, so another Wine run beside this one is never counted).
counted=$window_pid
if $on_wine; then
    counted=""
    for p in $(pgrep -f 'qel-vantry\.exe' || true); do
        if { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
            counted=$p
        fi
    done
    [ -n "$counted" ] || { echo "window_metrics: the .exe's process was not found" >&2; exit 1; }
fi
ticks() { awk '{print $14 + $15}' "/proc/$counted/stat"; }
hz=$(getconf CLK_TCK)
idle_cpu() {  # what
    local before after
    before=$(ticks)
    sleep 10
    after=$(ticks)
    echo "idle CPU over 10 s, $1: $(awk -v t=$((after - before)) -v hz="$hz" 'BEGIN{printf "%.2f", t * 100 / (hz * 10)}') % of one core ($((after - before)) ticks)"
}
# Places in the window's own coordinates: the central panel, the status line's feedback entry and
# the feedback window's text field.
at() { xdotool mousemove --window "$window" "$@"; }
idle_cpu "left alone"
at 520 320
sleep 1
idle_cpu "the pointer resting inside"
# (The pointer is moved, and the move drawn, before each click.)
at 1000 619 sleep 0.5 click 1 sleep 1
at 500 200 sleep 0.5 click 1 sleep 0.5
xdotool mousemove 1270 790
sleep 1
idle_cpu "a text field focused"
at 500 200
sleep 1
idle_cpu "a text field focused, the pointer resting on it"
xdotool mousemove 1270 790
xdotool windowunmap "$window"
sleep 1
idle_cpu "unmapped, a text field focused"
kill "$window_pid"; wait "$window_pid" 2>/dev/null || true; window_pid=""
$on_wine && exit 0

# 3. Peak memory with 1,000 products listed.
"$tools/demo-catalogue" "$sandbox/many" --many 1000 >/dev/null
cp "$sandbox/many/index.json" "$sandbox/many/index.sig" "$sandbox/served/"
rm -f "$sandbox/served/archives"; ln -s "$sandbox/many/archives" "$sandbox/served/archives"
mkdir -p "$QEL_VANTRY_CLAP" "$QEL_VANTRY_VST3"
"$exe" formats clap >/dev/null
"$exe" 2>/dev/null &
window_pid=$!
sleep 6
echo "peak memory with 1,000 products: $(awk '/VmHWM/ {printf "%.1f MiB", $2 / 1024}' "/proc/$window_pid/status")"
