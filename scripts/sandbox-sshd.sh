#!/usr/bin/env bash
# Runs COMMAND with a throwaway OpenSSH server beside it:
#   scripts/sandbox-sshd.sh COMMAND [ARGS...]
# The server listens on 127.0.0.1 at a free port with a host key made now, its own configuration
# (keys only, forwarding allowed) and one login: the user running this script, with a client key
# made now. The command sees
#   VELDRY_SSH_PORT, VELDRY_SSH_USER, VELDRY_SSH_KEY (the client's private key),
#   VELDRY_SSH_HOST_KEY (the server's public host key), VELDRY_SSH_DIR
# When the server cannot start (no sshd, not root, ...) the command runs without them and the
# reason is printed; the tests that need it skip themselves. The server is stopped on every exit.
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/veldry-sshd.XXXXXX")
chmod 700 "$dir"

stop_sshd() {
    if [ -f "$dir/sshd.pid" ]; then
        local pid
        pid=$(cat "$dir/sshd.pid" 2>/dev/null || true)
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap stop_sshd EXIT
trap 'exit 130' INT TERM

start() {
    local sshd=/usr/sbin/sshd
    [ -x "$sshd" ] || { echo "no $sshd"; return 1; }
    [ "$(id -u)" -eq 0 ] || { echo "sshd needs root to log users in"; return 1; }
    local port
    port=$(python3 - <<'PY' 2>/dev/null || echo $((40000 + RANDOM % 20000))
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
)
    ssh-keygen -q -t ed25519 -N '' -C veldry-sandbox-host -f "$dir/host_ed25519" || return 1
    ssh-keygen -q -t ed25519 -N '' -C veldry-sandbox-client -f "$dir/client_ed25519" || return 1
    cp "$dir/client_ed25519.pub" "$dir/authorized_keys"
    chmod 600 "$dir/authorized_keys"
    local user
    user=$(id -un)
    cat > "$dir/sshd_config" <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $dir/host_ed25519
PidFile $dir/sshd.pid
AuthorizedKeysFile $dir/authorized_keys
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
AllowUsers $user
UsePAM no
StrictModes no
AllowTcpForwarding yes
AllowStreamLocalForwarding yes
MaxStartups 100:30:200
MaxSessions 50
CONF
    # The privilege separation folder sshd insists on.
    mkdir -p /run/sshd && chmod 755 /run/sshd
    "$sshd" -t -f "$dir/sshd_config" 2>"$dir/check.log" || { cat "$dir/check.log"; return 1; }
    "$sshd" -f "$dir/sshd_config" -E "$dir/sshd.log" || { cat "$dir/sshd.log"; return 1; }
    for _ in $(seq 1 100); do
        if ssh -F /dev/null -o BatchMode=yes -o StrictHostKeyChecking=no \
               -o UserKnownHostsFile=/dev/null -o GlobalKnownHostsFile=/dev/null \
               -o LogLevel=ERROR -i "$dir/client_ed25519" -p "$port" "$user@127.0.0.1" true \
               2>"$dir/probe.log"; then
            export VELDRY_SSH_PORT=$port VELDRY_SSH_USER=$user VELDRY_SSH_KEY="$dir/client_ed25519"
            export VELDRY_SSH_HOST_KEY="$dir/host_ed25519.pub" VELDRY_SSH_DIR="$dir"
            return 0
        fi
        sleep 0.1
    done
    cat "$dir/probe.log" "$dir/sshd.log" 2>/dev/null
    return 1
}

# Run in this shell (not a subshell), so its exports reach the command.
if start >"$dir/start.log" 2>&1; then
    echo "sandbox sshd: 127.0.0.1:$VELDRY_SSH_PORT, login $VELDRY_SSH_USER"
else
    echo "sandbox sshd: not started: $(tail -3 "$dir/start.log" | tr '\n' ' ')- the SSH tests skip" >&2
fi

set +e
"$@"
status=$?
set -e
exit $status
