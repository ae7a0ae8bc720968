# shellcheck shell=bash
# Sourced by the shell tests. free_port prints a TCP port no socket on this machine holds, in
# any state: the first free one of the ports given, or a random one below the kernel's
# ephemeral range.
#
# Below that range because a port inside it can be any outgoing connection's local port, and
# one such connection left in TIME_WAIT by an earlier test keeps a server's bind failing with
# "address in use" for a minute, SO_REUSEADDR or not.
free_port() {
    local port hex low candidates=("$@")
    if [ ${#candidates[@]} -eq 0 ]; then
        read -r low _ </proc/sys/net/ipv4/ip_local_port_range
        [ "$low" -gt 12000 ] || low=32768
        for _ in $(seq 50); do candidates+=($((10000 + RANDOM % (low - 10000)))); done
    fi
    for port in "${candidates[@]}"; do
        hex=$(printf '%04X' "$port")
        if ! grep -qE "^ *[0-9]+: [0-9A-F]+:$hex " /proc/net/tcp /proc/net/tcp6 2>/dev/null; then
            echo "$port"
            return
        fi
    done
    return 1
}
