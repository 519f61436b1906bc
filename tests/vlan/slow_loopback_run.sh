#!/usr/bin/env bash
# Runs a command in the virtual LAN's tool namespace with one loopback port slowed down
# (scripts/lib/slow_loopback.sh) and tst_udp_endpoint's variables naming it.
#   slow_loopback_run.sh COMMAND [ARGS...]      (inside scripts/vlan run)
set -uo pipefail
# shellcheck source=SCRIPTDIR/../../scripts/lib/slow_loopback.sh
source "$(dirname "$0")/../../scripts/lib/slow_loopback.sh"
[[ -n ${NIMBREL_TOOL_NS:-} ]] || { echo "slow_loopback_run: not inside scripts/vlan run" >&2; exit 2; }
command -v tc >/dev/null || { echo "slow_loopback_run: tc not found; skipping" >&2; exit 77; }
slow_loopback_port "$NIMBREL_TOOL_NS" ||
    { echo "slow_loopback_run: the tool namespace's loopback cannot be shaped; skipping" >&2; exit 77; }
# shellcheck disable=SC2046 # NAME=value words
exec ip netns exec "$NIMBREL_TOOL_NS" env $(slow_loopback_environment) "$@"
