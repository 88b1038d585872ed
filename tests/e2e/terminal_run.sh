#!/bin/sh
# Runs Kestral in an 80 x 25 tmux pane with (a copy of) its program directory current.
#   quit:    start screen, a key, the main menu, 6, y: the exit notice, exit code 0
#   sigterm: start screen, then SIGTERM
# Either way the terminal must be left as it was found: the same stty settings, no mouse
# reporting, the normal screen.
set -u
scenario=$1
kestral=$2
tmux_program=${3:-tmux}

if ! command -v "$tmux_program" >/dev/null 2>&1; then
  echo "FAIL: tmux is needed for this test" >&2
  exit 1
fi

work=$(mktemp -d)
socket=kestral-e2e-$$
export LANG=C.UTF-8 LC_ALL=C.UTF-8
t() { "$tmux_program" -L "$socket" -f /dev/null "$@"; }
cleanup() {
  t kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT INT TERM HUP

fail() {
  echo "FAIL: $*" >&2
  echo "---- screen ----" >&2
  t capture-pane -p -t e2e >&2 2>/dev/null
  exit 1
}

# wait_for TEXT SECONDS: polls the pane until TEXT is on it.
wait_for() {
  tries=$(($2 * 20))
  while [ "$tries" -gt 0 ]; do
    if t capture-pane -p -t e2e 2>/dev/null | grep -qF -- "$1"; then return 0; fi
    sleep 0.05
    tries=$((tries - 1))
  done
  fail "\"$1\" did not appear within $2 s"
}

wait_for_file() {
  tries=$(($2 * 20))
  while [ "$tries" -gt 0 ]; do
    [ -s "$1" ] && return 0
    sleep 0.05
    tries=$((tries - 1))
  done
  fail "$1 was not written within $2 s"
}

# press_until KEY TEXT SECONDS: keys typed during a beep are discarded, as on the PC, so the key
# is pressed again each second until TEXT shows that it was taken.
press_until() {
  tries=$3
  while [ "$tries" -gt 0 ]; do
    t send-keys -t e2e "$1"
    seconds=1
    [ "$tries" -eq 1 ] && seconds=5
    if (wait_for "$2" "$seconds") 2>/dev/null; then return 0; fi
    tries=$((tries - 1))
  done
  fail "\"$2\" did not appear after pressing $1"
}

pane_flag() { t display-message -p -t e2e "#{$1}"; }

mkdir "$work/kestral"
cp -R "$(dirname "$kestral")/." "$work/kestral/"

# The pane's shell records the terminal settings before and after the run, then waits to be looked at.
t new-session -d -s e2e -x 80 -y 25 \
  "cd '$work/kestral' && stty -g > '$work/before' && sh -c 'echo \$\$ > \"\$0\"; exec ./kestral' '$work/pid'; \
echo EXIT=\$? > '$work/exit'; stty -g > '$work/after'; sleep 600" || fail "tmux did not start"

wait_for "**** THE ZIP KESTRALINE V3.8A ****" 10
wait_for "PRESS Any Key To Continue . . ." 10
[ "$(pane_flag mouse_any_flag)$(pane_flag mouse_sgr_flag)" = "11" ] || fail "mouse reporting is not on"

case "$scenario" in
  quit)
    press_until x "MS COMPATIBLE MOUSE" 5
    wait_for "1. CREATE ZIP FILES" 10
    press_until 6 "QUIT Program  (Y/N)" 3
    press_until y "Thank you for using THE ZIP KESTRALINE !!" 3
    wait_for_file "$work/exit" 10
    [ "$(cat "$work/exit")" = "EXIT=0" ] || fail "exit code: $(cat "$work/exit")"
    ;;
  sigterm)
    wait_for_file "$work/pid" 5
    kill -TERM "$(cat "$work/pid")"
    wait_for_file "$work/exit" 10
    [ "$(cat "$work/exit")" = "EXIT=143" ] || fail "exit after SIGTERM: $(cat "$work/exit")"
    ;;
  *)
    fail "unknown scenario $scenario"
    ;;
esac

wait_for_file "$work/after" 5
cmp -s "$work/before" "$work/after" || fail "terminal settings changed: $(cat "$work/before") -> $(cat "$work/after")"
[ "$(pane_flag mouse_any_flag)$(pane_flag mouse_button_flag)$(pane_flag mouse_sgr_flag)" = "000" ] ||
  fail "mouse reporting left on"
[ "$(pane_flag alternate_on)" = "0" ] || fail "the alternate screen was left on"
[ "$(pane_flag cursor_flag)" = "1" ] || fail "the cursor was left hidden"
echo "PASS: $scenario"
