#!/usr/bin/env bash
# The terminal backend for real, in tmux: the driver in an 80 x 30 pane shows its windows, a
# resize of the pane recomposes, a key ends it, and the terminal is as it was (normal screen,
# cooked mode with echo). Then the tour of examples/ in the same pane size: its framed windows
# show, a key ends it, and the terminal is restored. Last a program that runs a command with a
# pause: the command's output and the pause show on the normal screen, the window comes back.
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

if [ -n "$kelp" ]; then
    # A foreground command: its output and the pause after it on the normal screen (cooked
    # mode), then the program's window again on the alternate screen.
    tmux kill-server 2>/dev/null
    rm -f "$work/stty.txt"
    cat > "$work/command.k" <<'PROGRAM'
command:start
  Win:Add("Commands", 2, 2, 6, 50)
  Str:PutLine("before the command")
  Str:PutLine("it gave " + Kelp:System("echo FOREGROUND OUTPUT; stty -a > stty.txt; exit 5", "p", "The message of the program"))
  Kbd:Get("o")
PROGRAM
    cat > "$work/command.sh" <<SCRIPT
cd "$work"
"$kelp" command.k
echo "COMMAND EXIT=\$?"
sleep 60
SCRIPT
    tmux new-session -d -s "$session" -x 90 -y 32 "bash $work/command.sh"
    wait_for "Press a key to continue" || status=1
    pane | grep -qF "The message of the program" || { echo "no message before the command"; pane; status=1; }
    pane | grep -qF "FOREGROUND OUTPUT" || { echo "no output of the command"; pane; status=1; }
    [ "$(tmux display-message -p -t "$session" '#{alternate_on}')" = 0 ] || { echo "the command ran on the alternate screen"; status=1; }
    grep -qw -- "icanon" "$work/stty.txt" && grep -qw -- "echo" "$work/stty.txt" || { echo "the command had no cooked terminal:"; cat "$work/stty.txt"; status=1; }
    tmux send-keys -t "$session" x
    wait_for "it gave 5" || status=1
    pane | grep -qF "before the command" || { echo "the window did not come back whole"; pane; status=1; }
    pane | grep -qF "FOREGROUND OUTPUT" && { echo "the command's output shows over the windows"; status=1; }
    [ "$(tmux display-message -p -t "$session" '#{alternate_on}')" = 1 ] || { echo "the windows are not back on the alternate screen"; status=1; }
    tmux send-keys -t "$session" x
    wait_for "COMMAND EXIT=0" || status=1
fi
exit $status
