# shellcheck shell=bash
# Sourced by the shell tests. free_port prints a TCP port nobody listens on, checked against
# the kernel's table of listeners: the first free one of the ports given, or a random one.
free_port() {
    local port hex candidates=("$@")
    if [ ${#candidates[@]} -eq 0 ]; then
        for _ in $(seq 50); do candidates+=($((20000 + RANDOM % 40000))); done
    fi
    for port in "${candidates[@]}"; do
        hex=$(printf '%04X' "$port")
        if ! grep -qE ":$hex [0-9A-F]+:0000 0A" /proc/net/tcp /proc/net/tcp6 2>/dev/null; then
            echo "$port"
            return
        fi
    done
    return 1
}
