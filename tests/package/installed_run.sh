#!/usr/bin/env bash
# The installed programs, from the package unpacked into a scratch root, in the virtual LAN:
# both tell their version; the installed nimbrel-cli lists the installed simulator's devices in
# LAN 1; the window binds UDP 12340 in the tool namespace, nimbrel-cli then finds the port in use,
# and the window's first search reaches the simulator, which answers.
#   installed_run.sh PACKAGE      (inside scripts/vlan run)
set -uo pipefail
# shellcheck source=SCRIPTDIR/../../scripts/lib/simulator.sh
source "$(dirname "$0")/../../scripts/lib/simulator.sh"

package=$1
root=$(mktemp -d)
program_pid=""
simulator_pid=""

finish()
{
    local pid
    for pid in $program_pid $simulator_pid; do
        kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$root"
}
trap finish EXIT

fail()
{
    echo "installed_run: $*" >&2
    [[ -s $root/simulator.log ]] && sed 's/^/  simulator: /' "$root/simulator.log" >&2
    [[ -s $root/program.log ]] && sed 's/^/  nimbrel: /' "$root/program.log" >&2
    exit 1
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for()
{
    local tries=$1
    shift
    while ((tries-- > 0)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

alive() { kill -0 "$program_pid" 2>/dev/null; }
# 3034 is 12340 in the hexadecimal of /proc/net/udp; 00000000 is 0.0.0.0.
bound() { ip netns exec "$NIMBREL_TOOL_NS" cat /proc/net/udp | grep -q ' 00000000:3034 '; }
searches() { grep -c "answered search from $NIMBREL_LAN1_TOOL_ADDR" "$root/simulator.log"; }
# A search answered since nimbrel-cli's: the window's own.
answered() { (($(searches) > cli_searches)); }

dpkg-deb -x "$package" "$root/tree" || fail "cannot unpack $package"
for binary in nimbrel nimbrel-devsim nimbrel-cli; do
    [[ -x $root/tree/usr/bin/$binary ]] || fail "the package has no usr/bin/$binary"
done

start_simulator "$root/simulator.log" "$NIMBREL_LAN1_NS" "$root/tree/usr/bin/nimbrel-devsim" \
    --count 3 || fail "the installed simulator did not start"

in_tool() { ip netns exec "$NIMBREL_TOOL_NS" timeout 60 "$@"; }
version=$(in_tool "$root/tree/usr/bin/nimbrel" --version) || fail "nimbrel --version failed"
[[ $version == "nimbrel "* ]] || fail "nimbrel --version printed: $version"
version=$(in_tool "$root/tree/usr/bin/nimbrel-cli" --version) || fail "nimbrel-cli --version failed"
[[ $version == "nimbrel-cli "* ]] || fail "nimbrel-cli --version printed: $version"
echo "installed_run: $version; the window's program answers --version too"

listed=$(in_tool "$root/tree/usr/bin/nimbrel-cli" search --expect 3 --wait 20) ||
    fail "the installed nimbrel-cli search failed: $listed"
# A header, then the simulator's three devices.
[[ $(wc -l <<<"$listed") -eq 4 && $listed == *"TVX-0003"* ]] ||
    fail "the installed nimbrel-cli listed: $listed"
echo "installed_run: the installed nimbrel-cli listed the three simulated devices"
cli_searches=$(searches)

ip netns exec "$NIMBREL_TOOL_NS" env QT_QPA_PLATFORM=offscreen "$root/tree/usr/bin/nimbrel" \
    >"$root/program.log" 2>&1 &
program_pid=$!
wait_for 100 bound || fail "the installed program did not bind UDP port 12340"
alive || fail "the installed program ended"
echo "installed_run: the installed program is bound to 0.0.0.0:12340 in $NIMBREL_TOOL_NS"

refused=$(in_tool "$root/tree/usr/bin/nimbrel-cli" search 2>&1)
status=$?
[[ $status -eq 6 && $refused == "nimbrel-cli: Port 12340 is in use (is Nimbrel open?)" ]] ||
    fail "nimbrel-cli beside the window: exit $status, $refused"
echo "installed_run: nimbrel-cli beside the window: exit 6, \"$refused\""

# The first search comes with the first tick of the 10-second refresh.
wait_for 200 answered || fail "no search from the installed program reached LAN 1 in 20 s"
alive || fail "the installed program ended after its first search"
echo "installed_run: its first search reached LAN 1 and was answered; still running"
