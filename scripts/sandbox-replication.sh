#!/usr/bin/env bash
# Runs COMMAND with a small replication set-up and a Galera cluster beside it:
#   scripts/sandbox-replication.sh COMMAND [ARGS...]
# Every server lives in one fresh temporary folder, listens on 127.0.0.1 at a free port and on its
# own socket, and has root (over TCP too) with one generated password:
#   primary   binary log, GTID domain 1, server id 1
#   primary2  binary log, GTID domain 2, server id 2
#   replica   replicates primary (the default connection, MASTER_USE_GTID=slave_pos), server id 11
#   multi     replicates both primaries, connections "p1" and "p2", server id 12
# A spare server (server id 21, no databases of the user) is left for tests that set up a
# replica. Replication runs through the account "repl". The command sees
#   VELDRY_REPL_PASSWORD (root's, on every server), VELDRY_REPL_DIR,
#   VELDRY_REPL_PRIMARY_PORT, VELDRY_REPL_PRIMARY2_PORT, VELDRY_REPL_REPLICA_PORT,
#   VELDRY_REPL_MULTI_PORT, VELDRY_REPL_SPARE_PORT,
#   VELDRY_REPL_ERROR (why the set-up failed; empty when it worked: the replication tests then
#   fail with it, they never skip)
# and, when the three-node Galera cluster started,
#   VELDRY_GALERA_PORTS ("p1 p2 p3"), VELDRY_GALERA_START (a command taking a node number 1..3
#   that starts that node again and waits until it has joined),
# else VELDRY_GALERA_SKIP, the reason printed for the Galera tests that skip.
# Every server is stopped on every exit.
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/veldry-repl.XXXXXX")
chmod 700 "$dir"
password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)
repl_password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)
user_opt=()
[ "$(id -u)" -eq 0 ] && user_opt=(--user=root)
galera_pid=

free_port() {
    python3 - <<'PY' 2>/dev/null || echo $((20000 + RANDOM % 30000))
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
}

stop_all() {
    [ -n "$galera_pid" ] && wait "$galera_pid" 2>/dev/null || true
    local pidfile pid
    for pidfile in "$dir"/*/mysqld.pid; do
        [ -f "$pidfile" ] || continue
        pid=$(cat "$pidfile" 2>/dev/null || true)
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
    for pidfile in "$dir"/*/mysqld.pid; do
        [ -f "$pidfile" ] || continue
        pid=$(cat "$pidfile" 2>/dev/null || true)
        [ -n "$pid" ] || continue
        for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
    done
    rm -rf "$dir"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

sql() { # sql NAME: runs standard input as root on server NAME, over its socket
    mariadb --no-defaults --connect-timeout=5 --socket="$dir/$1/mysqld.sock" -uroot \
        --password="$password" --batch
}

wait_up() { # wait_up NAME: true once server NAME answers
    local name=$1
    for _ in $(seq 1 300); do
        mariadb-admin --no-defaults --connect-timeout=2 --socket="$dir/$name/mysqld.sock" -uroot \
            ping >/dev/null 2>&1 && return 0
        mariadb-admin --no-defaults --connect-timeout=2 --socket="$dir/$name/mysqld.sock" -uroot \
            --password="$password" ping >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# One data folder made once; each server starts from a copy of it. On a loaded machine the
# bootstrap now and then gives up; it is tried once more before the set-up fails.
install_template() {
    rm -rf "$dir/template"
    mariadb-install-db --no-defaults --datadir="$dir/template" \
        --auth-root-authentication-method=normal --skip-test-db "${user_opt[@]}" \
        --innodb-log-file-size=8M >"$dir/install.log" 2>&1
}
install_template || install_template || { head -20 "$dir/install.log" >&2; exit 1; }

# start_server NAME PORT [SERVER OPTIONS...]
start_server() {
    local name=$1 port=$2
    shift 2
    # A temporary folder of its own: a server that starts removes every "#sql" file of its
    # temporary folder, which in a shared /tmp are other servers' running temporary tables.
    mkdir -p "$dir/$name/tmp"
    cp -a "$dir/template" "$dir/$name/data"
    /usr/sbin/mariadbd --no-defaults --datadir="$dir/$name/data" --socket="$dir/$name/mysqld.sock" \
        --port="$port" --bind-address=127.0.0.1 --pid-file="$dir/$name/mysqld.pid" \
        --log-error="$dir/$name/error.log" --tmpdir="$dir/$name/tmp" --innodb-buffer-pool-size=16M \
        --innodb-log-file-size=8M --innodb-flush-log-at-trx-commit=2 --max-connections=200 \
        --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
        --skip-name-resolve "$@" "${user_opt[@]}" >/dev/null 2>&1 &
}

# Accounts made outside the binary log: each server has its own, none travels to a replica.
accounts() {
    mariadb --no-defaults --socket="$dir/$1/mysqld.sock" -uroot <<SQL
SET sql_log_bin = 0;
DELETE FROM mysql.global_priv WHERE User='' OR (User='root' AND Host<>'localhost');
FLUSH PRIVILEGES;
ALTER USER 'root'@'localhost' IDENTIFIED BY '$password';
CREATE USER 'root'@'%' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'%' WITH GRANT OPTION;
CREATE USER 'repl'@'%' IDENTIFIED BY '$repl_password';
GRANT REPLICATION SLAVE ON *.* TO 'repl'@'%';
FLUSH PRIVILEGES;
SQL
}

error=
set_up_replication() {
    local p1 p2 r m s
    p1=$(free_port) p2=$(free_port) r=$(free_port) m=$(free_port) s=$(free_port)
    start_server primary "$p1" --server-id=1 --log-bin=primary-bin --gtid-domain-id=1 \
        --binlog-format=ROW
    start_server primary2 "$p2" --server-id=2 --log-bin=primary2-bin --gtid-domain-id=2 \
        --binlog-format=ROW
    start_server replica "$r" --server-id=11 --log-bin=replica-bin --relay-log=replica-relay
    start_server multi "$m" --server-id=12 --relay-log=multi-relay
    start_server spare "$s" --server-id=21 --log-bin=spare-bin --relay-log=spare-relay
    local name
    for name in primary primary2 replica multi spare; do
        wait_up "$name" || { error="the server \"$name\" did not start: $(tail -3 "$dir/$name/error.log" 2>/dev/null | tr '\n' ' ')"; return 1; }
        accounts "$name" || { error="the accounts of \"$name\" could not be made"; return 1; }
    done
    sql replica <<SQL || { error="the replica could not be set up"; return 1; }
CHANGE MASTER TO MASTER_HOST='127.0.0.1', MASTER_PORT=$p1, MASTER_USER='repl',
    MASTER_PASSWORD='$repl_password', MASTER_USE_GTID=slave_pos, MASTER_CONNECT_RETRY=1;
START SLAVE;
SQL
    sql multi <<SQL || { error="the multi-source replica could not be set up"; return 1; }
CHANGE MASTER 'p1' TO MASTER_HOST='127.0.0.1', MASTER_PORT=$p1, MASTER_USER='repl',
    MASTER_PASSWORD='$repl_password', MASTER_USE_GTID=slave_pos, MASTER_CONNECT_RETRY=1;
CHANGE MASTER 'p2' TO MASTER_HOST='127.0.0.1', MASTER_PORT=$p2, MASTER_USER='repl',
    MASTER_PASSWORD='$repl_password', MASTER_USE_GTID=slave_pos, MASTER_CONNECT_RETRY=1;
START ALL SLAVES;
SQL
    # Running means both threads of every connection say Yes.
    local ok
    for _ in $(seq 1 100); do
        ok=$( { sql replica <<<'SHOW ALL SLAVES STATUS'; sql multi <<<'SHOW ALL SLAVES STATUS'; } \
            | awk -F'\t' 'NR==1 || /^Connection_name/ { for (i = 1; i <= NF; ++i) h[$i] = i; next }
                          { n++; if ($h["Slave_IO_Running"] == "Yes" && $h["Slave_SQL_Running"] == "Yes") y++ }
                          END { print (n == 3 && y == 3) ? "yes" : "no" }')
        [ "$ok" = yes ] && break
        sleep 0.1
    done
    [ "$ok" = yes ] || { error="the replicas did not start replicating"; return 1; }
    export VELDRY_REPL_PRIMARY_PORT=$p1 VELDRY_REPL_PRIMARY2_PORT=$p2 VELDRY_REPL_REPLICA_PORT=$r
    export VELDRY_REPL_MULTI_PORT=$m VELDRY_REPL_SPARE_PORT=$s
}

# --- Galera: three nodes, each with its own client, group, state transfer and IST ports ----------
galera_provider=/usr/lib/galera/libgalera_smm.so

write_galera_node() { # write_galera_node N PORT GROUP SST IST ADDRESSES
    local n=$1 node="$dir/galera$1"
    mkdir -p "$node/tmp"
    cat > "$node/my.cnf" <<CNF
[mysqld]
datadir=$node/data
tmpdir=$node/tmp
socket=$node/mysqld.sock
port=$2
bind-address=127.0.0.1
pid-file=$node/mysqld.pid
log-error=$node/error.log
server-id=$((30 + n))
skip-name-resolve
innodb-buffer-pool-size=16M
innodb-log-file-size=8M
innodb-flush-log-at-trx-commit=2
innodb-autoinc-lock-mode=2
binlog-format=ROW
default-storage-engine=InnoDB
character-set-server=utf8mb4
collation-server=utf8mb4_general_ci
wsrep-on=ON
wsrep-provider=$galera_provider
wsrep-cluster-name=veldry_sandbox
wsrep-cluster-address=gcomm://$6
wsrep-node-name=node$n
wsrep-node-address=127.0.0.1:$3
wsrep-node-incoming-address=127.0.0.1:$2
wsrep-sst-method=rsync
wsrep-sst-receive-address=127.0.0.1:$4
wsrep-provider-options=base_port=$3;gmcast.listen_addr=tcp://127.0.0.1:$3;ist.recv_addr=127.0.0.1:$5;gcache.size=8M;evs.suspect_timeout=PT3S;evs.inactive_timeout=PT6S
CNF
    [ "$(id -u)" -eq 0 ] && echo "user=root" >> "$node/my.cnf"
    # Starts the node again: one that has been in the cluster rejoins it.
    cat > "$node/start" <<START
#!/usr/bin/env bash
/usr/sbin/mariadbd --defaults-file="$node/my.cnf" "\$@" >/dev/null 2>&1 &
pid=\$!
for _ in \$(seq 1 600); do
    kill -0 \$pid 2>/dev/null || break
    # Before the first node has its accounts, root has no password.
    state=\$( { mariadb --no-defaults --connect-timeout=2 --socket="$node/mysqld.sock" -uroot --password="$password" \\
        -N -e "SHOW STATUS LIKE 'wsrep_local_state_comment'" 2>/dev/null \\
        || mariadb --no-defaults --connect-timeout=2 --socket="$node/mysqld.sock" -uroot \\
        -N -e "SHOW STATUS LIKE 'wsrep_local_state_comment'" 2>/dev/null; } | cut -f2)
    [ "\$state" = Synced ] && exit 0
    sleep 0.1
done
echo "Galera node $n did not join: \$(tail -3 "$node/error.log" 2>/dev/null | tr '\n' ' ')" >&2
exit 1
START
    chmod +x "$node/start"
}

set_up_galera() {
    [ -r "$galera_provider" ] || { echo "no $galera_provider (package galera-4)"; return 1; }
    command -v rsync >/dev/null || { echo "no rsync for the state transfer"; return 1; }
    local ports=() groups=() addresses= n
    for n in 1 2 3; do
        ports+=("$(free_port)") groups+=("$(free_port)")
        addresses+="${addresses:+,}127.0.0.1:${groups[n-1]}"
    done
    for n in 1 2 3; do
        write_galera_node "$n" "${ports[n-1]}" "${groups[n-1]}" "$(free_port)" "$(free_port)" \
            "$addresses"
    done
    # The first node starts the cluster from the template with its accounts; the others join it
    # and take everything over by state transfer (rsync). Run as root, the transfer's rsync daemon
    # writes as "nobody": the joiners' data folders are its own, and the folders above them can
    # be passed through (not read).
    cp -a "$dir/template" "$dir/galera1/data"
    "$dir/galera1/start" --wsrep-new-cluster || return 1
    accounts galera1 >/dev/null || { echo "the accounts of node 1 could not be made"; return 1; }
    for n in 2 3; do
        mkdir -p "$dir/galera$n/data"
        if [ "$(id -u)" -eq 0 ]; then
            chmod 711 "$dir" "$dir/galera$n"
            chown nobody: "$dir/galera$n/data"
        fi
        "$dir/galera$n/start" || return 1
    done
    echo "${ports[*]}" > "$dir/galera.ports"
}

# Galera comes up in the background while the replication servers start.
( set_up_galera > "$dir/galera.log" 2>&1 || touch "$dir/galera.failed" ) &
galera_pid=$!

set_up_replication || true

wait "$galera_pid" 2>/dev/null || true
galera_pid=
if [ -f "$dir/galera.ports" ] && [ ! -f "$dir/galera.failed" ]; then
    export VELDRY_GALERA_PORTS="$(cat "$dir/galera.ports")"
    cat > "$dir/galera-start" <<START
#!/usr/bin/env bash
# galera-start N: starts Galera node N again and waits until it has joined.
exec "$dir/galera\$1/start"
START
    chmod +x "$dir/galera-start"
    export VELDRY_GALERA_START="$dir/galera-start" VELDRY_GALERA_SKIP=
    echo "sandbox Galera cluster: 127.0.0.1 ports $VELDRY_GALERA_PORTS"
else
    export VELDRY_GALERA_PORTS= VELDRY_GALERA_START=
    export VELDRY_GALERA_SKIP="the Galera provider could not start a cluster here: $(tail -3 "$dir/galera.log" | tr '\n' ' ')"
    echo "sandbox Galera cluster: not started: $VELDRY_GALERA_SKIP - the Galera tests skip" >&2
fi

export VELDRY_REPL_PASSWORD=$password VELDRY_REPL_DIR=$dir VELDRY_REPL_ERROR=$error
if [ -n "$error" ]; then
    echo "sandbox replication: $error - the replication tests fail" >&2
else
    echo "sandbox replication: primary $VELDRY_REPL_PRIMARY_PORT, primary2 $VELDRY_REPL_PRIMARY2_PORT, replica $VELDRY_REPL_REPLICA_PORT, multi $VELDRY_REPL_MULTI_PORT, spare $VELDRY_REPL_SPARE_PORT"
fi

set +e
"$@"
status=$?
set -e
exit $status
