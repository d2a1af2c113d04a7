#!/usr/bin/env bash
# The terminal backend for real, in tmux: the driver in an 80 x 30 pane shows its windows, a
# resize of the pane recomposes, a key ends it, and the terminal is as it was (normal screen,
# cooked mode with echo). Then the tour of examples/ in the same pane size: its framed windows
# show, a key ends it, and the terminal is restored.
set -u
driver="$1"
ini="$2"
kelp="${3:-}"
tour="${4:-}"
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }
work=$(mktemp -d)
session="kelp_smoke_$$"
export TMUX_TMPDIR="$work"
trap 'tmux kill-server 2>/dev/null; rm -rf "$work"' EXIT
cp "$ini" "$work/kelp.ini"
cat > "$work/run.sh" <<SCRIPT
cd "$work"
echo BEFORE
"$driver" windows
echo "EXIT=\$?"
stty -a > stty.txt
sleep 60
SCRIPT
tmux new-session -d -s "$session" -x 80 -y 30 "bash $work/run.sh"
pane() { tmux capture-pane -p -t "$session"; }
wait_for() {   # text, tries
    for _ in $(seq 1 "${2:-50}"); do pane | grep -qF -- "$1" && return 0; sleep 0.1; done
    echo "never showed: $1"; pane; return 1
}
status=0
wait_for "The current window" || status=1
pane | grep -qF "Kelp needs 82 x 29" || { echo "no word about the size needed"; status=1; }
[ "$(tmux display-message -p -t "$session" '#{alternate_on}')" = 1 ] || { echo "the windows are not on the alternate screen"; status=1; }
tmux send-keys -t "$session" a
wait_for "key 97" || status=1
tmux resize-window -t "$session" -x 100 -y 40
sleep 0.5
pane | grep -qF "Kelp needs" && { echo "the resize did not recompose"; status=1; }
wait_for "The current window" || status=1
tmux send-keys -t "$session" M-x
wait_for "EXIT=0" || status=1
[ "$(tmux display-message -p -t "$session" '#{alternate_on}')" = 0 ] || { echo "the alternate screen was not left"; status=1; }
for _ in $(seq 1 30); do [ -s "$work/stty.txt" ] && break; sleep 0.1; done
grep -qw -- "icanon" "$work/stty.txt" && grep -qw -- "echo" "$work/stty.txt" || { echo "not cooked mode:"; cat "$work/stty.txt"; status=1; }

if [ -n "$kelp" ] && [ -n "$tour" ]; then
    tmux kill-server 2>/dev/null
    rm -f "$work/stty.txt"
    cp "$tour" "$work/tour.k"
    cat > "$work/tour.sh" <<SCRIPT
cd "$work"
"$kelp" --ini tour.ini tour.k
echo "TOUR EXIT=\$?"
stty -a > stty.txt
sleep 60
SCRIPT
    tmux new-session -d -s "$session" -x 80 -y 30 "bash $work/tour.sh"
    wait_for "Welcome to Kelp" || status=1
    wait_for "Press a key to end the tour" || status=1
    pane | grep -qF "┌────" || { echo "the tour's windows have no frames"; pane; status=1; }
    [ "$(tmux display-message -p -t "$session" '#{alternate_on}')" = 1 ] || { echo "the tour is not on the alternate screen"; status=1; }
    tmux send-keys -t "$session" x
    wait_for "TOUR EXIT=0" || status=1
    [ "$(tmux display-message -p -t "$session" '#{alternate_on}')" = 0 ] || { echo "the tour left the alternate screen on"; status=1; }
    for _ in $(seq 1 30); do [ -s "$work/stty.txt" ] && break; sleep 0.1; done
    grep -qw -- "icanon" "$work/stty.txt" && grep -qw -- "echo" "$work/stty.txt" || { echo "not cooked mode after the tour:"; cat "$work/stty.txt"; status=1; }
fi
exit $status
