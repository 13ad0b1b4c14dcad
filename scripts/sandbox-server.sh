#!/usr/bin/env bash
# Runs COMMAND against a throwaway MariaDB server:
#   scripts/sandbox-server.sh COMMAND [ARGS...]
# The server lives in a fresh temporary folder, listens on 127.0.0.1 at a free port and on its own
# socket, with utf8mb4 as its character set as Debian's server configuration has; root has a
# generated password, and the account "nopass" has none. The server takes TLS with certificates
# made at start (scripts/sandbox-tls.sh); the account "tls_only" (REQUIRE SSL) and "x509_only"
# (REQUIRE X509) have root's password. A second, account-less server presents a certificate of the
# same CA for another name, for the name check to refuse; a third has no TLS. The command sees
#   VELDRY_SANDBOX_HOST, VELDRY_SANDBOX_PORT, VELDRY_SANDBOX_SOCKET, VELDRY_SANDBOX_PASSWORD,
#   VELDRY_SANDBOX_NOPASS_USER, VELDRY_SANDBOX_DIR, VELDRY_SANDBOX_START (a command that starts
#   the same server again after a test shut it down), VELDRY_SANDBOX_TLS_DIR (the files of
#   sandbox-tls.sh), VELDRY_SANDBOX_TLS_USER, VELDRY_SANDBOX_X509_USER and
#   VELDRY_SANDBOX_OTHER_NAME_PORT and VELDRY_SANDBOX_PLAIN_PORT (the ports of the second and
#   third servers; empty when one could not start)
# and MYSQL_UNIX_PORT, the client library's own default socket. The server is stopped on every exit.
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/veldry-sandbox.XXXXXX")
chmod 700 "$dir"
port=$(python3 - <<'PY' 2>/dev/null || echo $((20000 + RANDOM % 20000))
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
)
password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)
socket="$dir/mysqld.sock"
user_opt=()
[ "$(id -u)" -eq 0 ] && user_opt=(--user=root)

stop_server() {
    local pidfile
    for pidfile in "$dir/mysqld.pid" "$dir/other/mysqld.pid" "$dir/plain/mysqld.pid"; do
        [ -f "$pidfile" ] || continue
        local pid
        pid=$(cat "$pidfile" 2>/dev/null || true)
        if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null || true
            for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
            kill -9 "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$dir"
}
trap stop_server EXIT
trap 'exit 130' INT TERM

tls="$dir/tls"
"$(cd "$(dirname "$0")" && pwd)/sandbox-tls.sh" "$tls"

mariadb-install-db --no-defaults --datadir="$dir/data" --auth-root-authentication-method=normal \
    --skip-test-db "${user_opt[@]}" >"$dir/install.log" 2>&1 \
    || { cat "$dir/install.log" >&2; exit 1; }

# Each server has a temporary folder of its own: a server that starts removes every "#sql" file
# in its temporary folder as left by an earlier run, and in a shared /tmp those would be the
# internal temporary tables of queries other servers are running (they then fail).
mkdir -p "$dir/tmp"
cat > "$dir/start" <<START
#!/usr/bin/env bash
# Starts the sandbox server in the background and waits until it answers.
/usr/sbin/mariadbd --no-defaults --datadir="$dir/data" --socket="$socket" --port=$port \\
    --bind-address=127.0.0.1 --pid-file="$dir/mysqld.pid" --log-error="$dir/error.log" \\
    --tmpdir="$dir/tmp" \\
    --innodb-buffer-pool-size=256M --innodb-log-file-size=256M --innodb-flush-log-at-trx-commit=2 \\
    --max-connections=500 --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \\
    --ssl-ca="$tls/ca.pem" --ssl-cert="$tls/server-cert.pem" --ssl-key="$tls/server-key.pem" \\
    ${user_opt[*]} >/dev/null 2>&1 &
for _ in \$(seq 1 300); do
    if mariadb-admin --no-defaults --socket="$socket" -uroot --password="$password" ping >/dev/null 2>&1 \\
       || mariadb-admin --no-defaults --socket="$socket" -uroot ping >/dev/null 2>&1; then
        exit 0
    fi
    sleep 0.1
done
echo "sandbox server did not answer" >&2
cat "$dir/error.log" >&2
exit 1
START
chmod +x "$dir/start"
"$dir/start"

mariadb --no-defaults --socket="$socket" -uroot <<SQL
DELETE FROM mysql.global_priv WHERE User='' OR (User='root' AND Host<>'localhost');
FLUSH PRIVILEGES;
ALTER USER 'root'@'localhost' IDENTIFIED BY '$password';
CREATE USER 'root'@'%' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'%' WITH GRANT OPTION;
CREATE USER 'nopass'@'%';
CREATE USER 'nopass'@'localhost';
GRANT SELECT ON *.* TO 'nopass'@'%';
GRANT SELECT ON *.* TO 'nopass'@'localhost';
CREATE USER 'tls_only'@'%' IDENTIFIED BY '$password' REQUIRE SSL;
CREATE USER 'tls_only'@'localhost' IDENTIFIED BY '$password' REQUIRE SSL;
GRANT ALL PRIVILEGES ON *.* TO 'tls_only'@'%';
GRANT ALL PRIVILEGES ON *.* TO 'tls_only'@'localhost';
CREATE USER 'x509_only'@'%' IDENTIFIED BY '$password' REQUIRE X509;
CREATE USER 'x509_only'@'localhost' IDENTIFIED BY '$password' REQUIRE X509;
GRANT ALL PRIVILEGES ON *.* TO 'x509_only'@'%';
GRANT ALL PRIVILEGES ON *.* TO 'x509_only'@'localhost';
FLUSH PRIVILEGES;
SQL

# Two account-less servers (the handshake fails, or is looked at, before any login), each with a
# small data folder of its own: one presents a certificate for another name, one has no TLS at all.
# start_bare NAME [SERVER OPTIONS...]: prints its port, nothing when it did not start.
start_bare() {
    local name=$1 bare_port
    shift
    bare_port=$(python3 - <<'PY' 2>/dev/null || echo $((40000 + RANDOM % 20000))
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
)
    mkdir -p "$dir/$name/data" "$dir/$name/tmp"
    /usr/sbin/mariadbd --no-defaults --datadir="$dir/$name/data" --socket="$dir/$name/mysqld.sock" \
        --port=$bare_port --bind-address=127.0.0.1 --pid-file="$dir/$name/mysqld.pid" \
        --log-error="$dir/$name/error.log" --tmpdir="$dir/$name/tmp" --skip-grant-tables --innodb-buffer-pool-size=8M \
        --innodb-log-file-size=8M "$@" "${user_opt[@]}" >/dev/null 2>&1 &
    for _ in $(seq 1 100); do
        if mariadb-admin --no-defaults --socket="$dir/$name/mysqld.sock" ping >/dev/null 2>&1; then
            echo "$bare_port"
            return
        fi
        sleep 0.1
    done
    echo "the sandbox's server \"$name\" did not start" >&2
}
other_port=$(start_bare other --ssl-ca="$tls/ca.pem" --ssl-cert="$tls/other-cert.pem" \
    --ssl-key="$tls/other-key.pem")
plain_port=$(start_bare plain)

export VELDRY_SANDBOX_HOST=127.0.0.1
export VELDRY_SANDBOX_PORT=$port
export VELDRY_SANDBOX_SOCKET=$socket
export VELDRY_SANDBOX_PASSWORD=$password
export VELDRY_SANDBOX_NOPASS_USER=nopass
export VELDRY_SANDBOX_DIR=$dir
export VELDRY_SANDBOX_START="$dir/start"
export VELDRY_SANDBOX_TLS_DIR=$tls
export VELDRY_SANDBOX_TLS_USER=tls_only
export VELDRY_SANDBOX_X509_USER=x509_only
export VELDRY_SANDBOX_OTHER_NAME_PORT=$other_port
export VELDRY_SANDBOX_PLAIN_PORT=$plain_port
export MYSQL_UNIX_PORT=$socket
echo "sandbox server: socket $socket, port $port, root password in VELDRY_SANDBOX_PASSWORD"

set +e
"$@"
status=$?
set -e
exit $status
