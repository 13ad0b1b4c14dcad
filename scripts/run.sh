#!/usr/bin/env bash
# Installs what is missing, builds, and starts Veldry Manager.
# When no server answers on the local socket, a personal sandbox server is started first: it lives
# in $XDG_DATA_HOME/veldry/sandbox (a folder only you can enter), keeps its data between runs,
# listens on its socket only (no TCP: its root has no password) and is reached through the client
# library's own MYSQL_UNIX_PORT, so the built-in entry "localhost" / "root" / "" reaches it.
# Stop it with:  scripts/run.sh --stop-sandbox
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

data_home=${XDG_DATA_HOME:-$HOME/.local/share}
sandbox=$data_home/veldry/sandbox
socket=$sandbox/mysqld.sock

stop_sandbox() {
    if [ -f "$sandbox/mysqld.pid" ] && kill -0 "$(cat "$sandbox/mysqld.pid")" 2>/dev/null; then
        mariadb-admin --no-defaults --socket="$socket" -uroot shutdown
        echo "Stopped the sandbox server in $sandbox (its data stays there)."
    else
        echo "No sandbox server is running in $sandbox."
    fi
}
if [ "${1:-}" = "--stop-sandbox" ]; then
    stop_sandbox
    exit 0
fi

scripts/install-deps.sh
build=${VELDRY_BUILD_DIR:-$here/build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target veldry-manager

server_answers() {
    mariadb-admin --no-defaults ${1:+--socket="$1"} -uroot --connect-timeout=2 ping >/dev/null 2>&1 \
        || mariadb-admin --no-defaults ${1:+--socket="$1"} --connect-timeout=2 ping 2>&1 \
            | grep -q -i 'access denied'
}

if [ -z "${MYSQL_UNIX_PORT:-}" ] && ! server_answers ""; then
    if ! server_answers "$socket"; then
        mkdir -p "$sandbox"
        chmod 700 "$data_home/veldry" "$sandbox"
        user_opt=()
        [ "$(id -u)" -eq 0 ] && user_opt=(--user=root)
        if [ ! -d "$sandbox/data/mysql" ]; then
            echo "Creating a sandbox server in $sandbox ..."
            mariadb-install-db --no-defaults --datadir="$sandbox/data" \
                --auth-root-authentication-method=normal --skip-test-db "${user_opt[@]}" \
                >"$sandbox/install.log" 2>&1 || { cat "$sandbox/install.log" >&2; exit 1; }
        fi
        # Its own session, so it outlives this terminal and the program; --stop-sandbox ends it.
        setsid /usr/sbin/mariadbd --no-defaults --datadir="$sandbox/data" --socket="$socket" \
            --skip-networking --pid-file="$sandbox/mysqld.pid" --log-error="$sandbox/error.log" \
            "${user_opt[@]}" </dev/null >/dev/null 2>&1 &
        for _ in $(seq 1 300); do
            server_answers "$socket" && break
            sleep 0.1
        done
        server_answers "$socket" || { echo "The sandbox server did not start:" >&2; tail "$sandbox/error.log" >&2; exit 1; }
        echo "Started a sandbox server on $socket (stop it with: scripts/run.sh --stop-sandbox)."
    fi
    export MYSQL_UNIX_PORT=$socket
fi

exec "$build/manager/app/veldry-manager"
