#!/usr/bin/env bash
# The real window's start, idle and memory figures under Xvfb with Vulkan on lavapipe:
#   - time from start to the first frame on screen, with the service unreachable (three starts);
#   - CPU used over 10 seconds by a window left alone, with a text field focused, and unmapped;
#   - peak memory of the window showing 1,000 products.
#
#   window_metrics.sh <qel-vantry> <demo tools folder> <source folder>
set -euo pipefail
exe=$(realpath "$1")
tools=$(realpath "$2")
source_dir=$(realpath "$3")

xvfb_pid=""
window_pid=""
demo_extra_cleanup() {
    if [ -n "$window_pid" ]; then kill "$window_pid" 2>/dev/null || true; wait "$window_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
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
for _ in 1 2 3; do
    first=$(QEL_VANTRY_SERVICE=http://127.0.0.1:9/ python3 "$source_dir/bench/first_frame.py" "$exe")
    echo "first frame on screen: ${first} ms after start (service unreachable)"
done

# 2. Idle CPU: the window left alone for 10 seconds once the first job is over; then with the
# feedback window's text field holding the keyboard (a steady caret asks for no frames); then
# unmapped with the field still holding it. Each should be 0 but for the X server's own events.
QEL_VANTRY_SERVICE=http://127.0.0.1:9/ "$exe" 2>/dev/null &
window_pid=$!
sleep 3
ticks() { awk '{print $14 + $15}' "/proc/$window_pid/stat"; }
hz=$(getconf CLK_TCK)
idle_cpu() {  # what
    local before after
    before=$(ticks)
    sleep 10
    after=$(ticks)
    echo "idle CPU over 10 s, $1: $(awk -v t=$((after - before)) -v hz="$hz" 'BEGIN{printf "%.2f", t * 100 / (hz * 10)}') % of one core ($((after - before)) ticks)"
}
idle_cpu "left alone"
xdotool mousemove 1000 619 click 1 sleep 1 mousemove 500 200 click 1 sleep 0.5 mousemove 1200 780
sleep 1
idle_cpu "a text field focused"
xdotool search --pid "$window_pid" --name "QEL Vantry" windowunmap
sleep 1
idle_cpu "unmapped, a text field focused"
kill "$window_pid"; wait "$window_pid" 2>/dev/null || true; window_pid=""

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
