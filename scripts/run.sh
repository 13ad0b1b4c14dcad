#!/usr/bin/env bash
# Installs what is missing, builds every program of the suite, makes them launchable from the
# build, and starts Veldry Manager.
#
# The programs start each other by name through their desktop entries, so this writes one entry
# per program into $XDG_DATA_HOME/applications (usually ~/.local/share/applications), pointing at
# the binaries of the build: Logs, View Logs and the tray menu then start the programs just built.
# An entry of the same name that is not one of ours (a per-user install) is left alone.
#   scripts/run.sh --install-entries     writes the entries for a build made otherwise
#   scripts/run.sh --uninstall-entries   removes them
#
# When no server answers on the local socket, a personal sandbox server is started first: it lives
# in $XDG_DATA_HOME/veldry/sandbox (a folder only you can enter), keeps its data between runs,
# listens on its socket only (no TCP: its root has no password), uses utf8mb4 as Debian's server
# configuration does, and is reached through the client library's own MYSQL_UNIX_PORT, so the
# built-in entry "localhost" / "root" / "" reaches it.
#   scripts/run.sh --start-sandbox   starts only the sandbox server (for other clients)
#   scripts/run.sh --stop-sandbox    stops it (its data stays)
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
build=${VELDRY_BUILD_DIR:-$here/build}
apps_dir=$data_home/applications
# The key that marks an entry as written here, naming the build it points at.
marker=X-Veldry-Build

# desktop entry in the sources | binary in the build | icon
programs=(
    "manager/app/veldry-manager.desktop|manager/app/veldry-manager|$here/manager/app/icons/veldry-manager-128.png"
    "assistant/zephra/zephra-admin-tool.desktop|assistant/zephra-admin-tool|$here/assistant/images/zephra-logo.png"
    "setup/resources/veldry-setup-assistant.desktop|setup/veldry-setup-assistant|$here/setup/resources/veldry-setup-logo.png"
    "viewer/log-viewer/tollam-log-viewer.desktop|viewer/tollam-log-viewer|$here/viewer/images/tollam-log-viewer.png"
    "viewer/config-editor/tollam-config-editor.desktop|viewer/tollam-config-editor|$here/viewer/images/tollam-config-editor.png"
    "dockmenu/zephra-dock.desktop|dockmenu/zephra-dock|$build/dockmenu/zephra-dock.png"
)

is_ours() {
    grep -q "^$marker=" "$1" 2>/dev/null
}

# Only the entries this script writes: an entry the user made from one of ours (a copy under
# another name, with our keys) is the user's.
uninstall_entries() {
    local removed=0 line source entry
    for line in "${programs[@]}"; do
        source=${line%%|*}
        entry=$apps_dir/$(basename "$source")
        if [ -f "$entry" ] && [ ! -L "$entry" ] && is_ours "$entry"; then
            rm -f "$entry"
            removed=$((removed + 1))
        fi
    done
    echo "Removed $removed desktop entries of the build from $apps_dir."
}

# A path as one argument of a desktop entry's Exec line (quoted; % doubled).
exec_argument() {
    case $1 in
        *[\"\`\$\\]*|*$'\n'*)
            echo "The build folder $1 holds a character a desktop entry cannot quote." >&2
            return 1 ;;
    esac
    printf '"%s"' "${1//%/%%}"
}

install_entries() {
    mkdir -p "$apps_dir"
    local line source binary icon target exec
    for line in "${programs[@]}"; do
        IFS='|' read -r source binary icon <<<"$line"
        target=$apps_dir/$(basename "$source")
        if [ -e "$target" ] && ! is_ours "$target"; then
            echo "Keeping $target (not written by this script): it starts that installation."
            continue
        fi
        exec=$(exec_argument "$build/$binary")
        {
            while IFS= read -r key; do
                case $key in
                    Exec=*) echo "Exec=$exec" ;;
                    Icon=*) echo "Icon=$icon" ;;
                    TryExec=*) ;;
                    *) echo "$key" ;;
                esac
                # Right after the group's header: the entry has the one group.
                if [ "$key" = "[Desktop Entry]" ]; then
                    # TryExec hides the entry again once the build is gone.
                    echo "TryExec=$build/$binary"
                    echo "$marker=$build"
                fi
            done <"$source"
        } >"$target.tmp"
        mv -f "$target.tmp" "$target"
    done
    echo "Desktop entries of the build are in $apps_dir (remove them with: scripts/run.sh --uninstall-entries)."
}

case "${1:-}" in
    --stop-sandbox) stop_sandbox; exit 0 ;;
    --install-entries) install_entries; exit 0 ;;
    --uninstall-entries) uninstall_entries; exit 0 ;;
    --start-sandbox|"") ;;
    *) echo "usage: $0 [--start-sandbox | --stop-sandbox | --install-entries | --uninstall-entries]" >&2
       exit 2 ;;
esac

if [ "${1:-}" != "--start-sandbox" ]; then
    scripts/install-deps.sh
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    # Every program (the others are started by name from the manager, the assistant and the tray),
    # the privileged helper and the tray's plug-in; the tests are left to scripts/test.sh.
    cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target veldry-manager \
        zephra-admin-tool veldry-setup-assistant tollam-log-viewer tollam-config-editor \
        zephra-dock veldry_dockling veldry-auth-helper
    install_entries
fi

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
            --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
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

if [ "${1:-}" = "--start-sandbox" ]; then
    echo "The sandbox server answers on ${MYSQL_UNIX_PORT:-the local socket}."
    exit 0
fi
exec "$build/manager/app/veldry-manager"
