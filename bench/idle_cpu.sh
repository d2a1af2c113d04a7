#!/usr/bin/env bash
# How much processor time a program waiting for a key takes: the host-window driver waits in a
# tmux pane (the terminal backend, real clock) for SECONDS (default 10); its user and system
# time over that span, as a share of one core. Not a timed test: a figure to read.
#
#   bench/idle_cpu.sh BUILD_DIR [SECONDS]
set -eu
build="${1:-build}"
seconds="${2:-10}"
driver="$(cd "$build" && pwd)/tests/kelp_ui_driver"
here="$(cd "$(dirname "$0")/.." && pwd)"
work=$(mktemp -d)
export TMUX_TMPDIR="$work"
trap 'tmux kill-server 2>/dev/null; rm -rf "$work"' EXIT
cp "$here/tests/ui/ui.ini" "$work/kelp.ini"
tmux new-session -d -s idle -x 100 -y 40 "cd $work && $driver windows"
sleep 1
pid=$(pgrep -n -f "$driver windows")
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
tmux send-keys -t idle M-x
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "waiting for a key: %d ticks in %d s = %.2f %% of a core\n", t, s, 100 * t / hz / s }'
