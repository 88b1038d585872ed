#!/bin/sh
# A 34-character path arrives in the settings text box in one burst, as a terminal delivers a
# paste: F5, the zip source row, the pick list, ENTER TEXT, then the path all at once
#   plain:     typed in one burst (tmux send-keys), then Enter;
#   bracketed: a tmux paste with its bracket marks (Kestral asks for them), holding a line end
#              that must be dropped: the box is still open after the paste, Enter closes it.
# Either way the whole path stands on the panel and, after saving with Y, in kestral.cfg.
set -u
scenario=$1
kestral=$2
tmux_program=${3:-tmux}
e2e_dir=$(cd "$(dirname "$0")" && pwd)
. "$e2e_dir/tmux_lib.sh"

new_work_dir
require_tools
prog=$work/pgm
mkdir "$prog"
cp -R "$(dirname "$kestral")/." "$prog/"
rm -f "$prog/kestral.cfg" "$prog/kestral.pck"

# A directory whose path, with its closing slash, is exactly 34 characters.
pad=$((34 - ${#work} - 2))
path=$work/$(printf '%*s' "$pad" '' | tr ' ' p)/
[ ${#path} -eq 34 ] || fail "the test path has ${#path} characters"
mkdir "$path"

start_kestral "$prog"
press F5 "DEFAULT    PARAMETERS"
t send-keys -t e2e Down
sleep 0.5
press Enter "DIRECTORY   PICK"
press Enter "ENTER TEXT"
sleep 0.5
case "$scenario" in
  plain)
    t send-keys -t e2e -l "$path"
    wait_for ">$path" 5
    ;;
  bracketed)
    t set-buffer "$path
"
    t paste-buffer -p -t e2e
    wait_for ">$path" 5
    sleep 0.5
    case "$(capture)" in *"ENTER TEXT"*) ;; *) fail "the line end in the paste closed the box" ;; esac
    ;;
  *) fail "unknown scenario $scenario" ;;
esac
press Enter "ZIPUP FILE SOURCE PATH: $path"
press Escape "SAVE DEFAULTS TO ZIP PRGM. DIR  (Y/N) : "
press y "1. CREATE ZIP FILES"
wait_for_file "$prog/kestral.cfg" 5
saved=$(sed -n 2p "$prog/kestral.cfg" | tr -d '\r')
[ "$saved" = "$path" ] || fail "kestral.cfg line 2 holds \"$saved\", not \"$path\""
press 6 "QUIT Program  (Y/N)"
press_until y "Thank you for using THE ZIP KESTRALINE !!" 3
echo "PASS: $scenario"
