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

e2e_dir=$(cd "$(dirname "$0")" && pwd)
. "$e2e_dir/tmux_lib.sh"

new_work_dir
require_tools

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
