# shellcheck shell=bash
# One UDP port of a namespace's loopback slowed down, so that a burst sent to it fills the
# sender's send buffer: otherwise loopback hands every datagram on at once and no send ever has
# to wait for room (nor, on a non-blocking socket, reports that it would block). Used by
# tst_udp_endpoint's fullSendBuffer test, in the virtual LAN's tool namespace only.
# Source this file; it defines functions only.

# Below the range the kernel hands out for port 0, so no test's own port is slowed by chance.
SLOW_LOOPBACK_PORT=23401
# 4 Mbit/s: the test's burst of 800 datagrams of 1 KiB takes some 1.7 s.
SLOW_LOOPBACK_BITS=4000000

# slow_loopback_port NAMESPACE: UDP datagrams to SLOW_LOOPBACK_PORT on NAMESPACE's loopback pass
# at SLOW_LOOPBACK_BITS bits per second; every other datagram passes unshaped (HTB sends what no
# filter classifies straight on). The queue holds more than a send buffer, so none is dropped.
# The shaping goes with the namespace, or with slow_loopback_undo.
slow_loopback_port()
{
    local namespace=$1
    ip netns exec "$namespace" tc qdisc add dev lo root handle 1: htb &&
        ip netns exec "$namespace" tc class add dev lo parent 1: classid 1:1 htb \
            rate "$SLOW_LOOPBACK_BITS" &&
        ip netns exec "$namespace" tc qdisc add dev lo parent 1:1 handle 10: pfifo limit 10000 &&
        ip netns exec "$namespace" tc filter add dev lo parent 1: protocol ip prio 1 u32 \
            match ip protocol 17 0xff match ip dport "$SLOW_LOOPBACK_PORT" 0xffff flowid 1:1
}

# slow_loopback_undo NAMESPACE: loopback unshaped again.
slow_loopback_undo()
{
    ip netns exec "$1" tc qdisc del dev lo root 2>/dev/null
    return 0
}

# The variables tst_udp_endpoint reads, as NAME=value words for env.
slow_loopback_environment()
{
    echo "NIMBREL_SLOW_LOOPBACK_PORT=$SLOW_LOOPBACK_PORT NIMBREL_SLOW_LOOPBACK_BITS=$SLOW_LOOPBACK_BITS"
}
