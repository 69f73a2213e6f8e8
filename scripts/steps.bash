# Sourced by the scripts: stops at the first failing command and says which
# step it was in, so that no script ever fails in silence. A script names
# its steps with `step "what it does"`.
set -Eeuo pipefail
current_step="starting"
step() { current_step=$1; }
trap 'echo "scripts/${0##*/}: failed while ${current_step} (exit status $?)" >&2' ERR
