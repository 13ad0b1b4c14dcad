#!/usr/bin/env bash
# run-script-test.sh SOURCE_DIR BUILD_DIR
# What scripts/run.sh leaves for a source run, in scratch folders: desktop entries of the build
# (written, kept apart from a per-user install's, removed again) and the personal sandbox server,
# which takes text beyond latin1 in a table made with its defaults.
set -euo pipefail
src=$1
build=$2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/veldry-run-test.XXXXXX")
export HOME=$scratch/home XDG_DATA_HOME=$scratch/data VELDRY_BUILD_DIR=$build
mkdir -p "$HOME"
apps=$XDG_DATA_HOME/applications
cleanup() {
    "$src/scripts/run.sh" --stop-sandbox >/dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# A per-user install's entry of the same id is not ours: it stays as it is.
mkdir -p "$apps"
printf '[Desktop Entry]\nType=Application\nName=Zephra Server Manager Dockling\nExec=zephra-dock\n' \
    >"$apps/zephra-dock.desktop"
printf '[Desktop Entry]\nType=Application\nName=Something Else\nExec=true\n' >"$apps/other.desktop"

"$src/scripts/run.sh" --install-entries >"$scratch/install.log" || fail "--install-entries"
# binary in the build : its desktop entry in the sources
for entry in manager/app/veldry-manager:manager/app/veldry-manager.desktop \
             assistant/zephra-admin-tool:assistant/zephra/zephra-admin-tool.desktop \
             setup/veldry-setup-assistant:setup/resources/veldry-setup-assistant.desktop \
             viewer/tollam-log-viewer:viewer/log-viewer/tollam-log-viewer.desktop \
             viewer/tollam-config-editor:viewer/config-editor/tollam-config-editor.desktop; do
    binary=$build/${entry%%:*}
    id=$(basename "$binary")
    file=$apps/$id.desktop
    if [ ! -f "$file" ]; then fail "no $file"; continue; fi
    name=$(sed -n 's/^Name=//p' "$src/${entry#*:}")
    grep -qx "Name=$name" "$file" || fail "$id: Name is not \"$name\""
    grep -qx "Exec=\"$binary\"" "$file" || fail "$id: Exec does not start $binary"
    grep -qx "TryExec=$binary" "$file" || fail "$id: no TryExec"
    [ -x "$binary" ] || fail "$id: $binary is not built"
    [ "$(head -1 "$file")" = "[Desktop Entry]" ] || fail "$id: the group header is not first"
    icon=$(sed -n 's/^Icon=//p' "$file")
    [ -f "$icon" ] || fail "$id: icon $icon does not exist"
done
ok "entries of the build written"
grep -qx 'Exec=zephra-dock' "$apps/zephra-dock.desktop" && ok "the per-user install's entry kept" \
    || fail "the per-user install's entry was overwritten"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$apps/veldry-manager.desktop" || fail "veldry-manager.desktop is not valid"
fi

# The user's own entry made from one of ours (its keys copied, the marker among them) is the
# user's: removing the build's entries leaves it.
sed 's/^Name=.*/Name=Veldry Manager under gdb/' "$apps/veldry-manager.desktop" >"$apps/my-veldry-gdb.desktop"
"$src/scripts/run.sh" --uninstall-entries >/dev/null || fail "--uninstall-entries"
left=$(cd "$apps" && ls)
[ "$left" = "$(printf 'my-veldry-gdb.desktop\nother.desktop\nzephra-dock.desktop')" ] \
    && ok "only the build's entries removed" || fail "left after --uninstall-entries: $left"

# The sandbox server, when no server answers on the local socket.
unset MYSQL_UNIX_PORT
if mariadb-admin --no-defaults --connect-timeout=2 ping >/dev/null 2>&1; then
    echo "a server answers on the local socket: run.sh would use it, the sandbox is not checked"
else
    "$src/scripts/run.sh" --start-sandbox >"$scratch/sandbox.log" 2>&1 \
        || { cat "$scratch/sandbox.log" >&2; fail "--start-sandbox"; }
    sock=$XDG_DATA_HOME/veldry/sandbox/mysqld.sock
    got=$(mariadb --no-defaults --socket="$sock" -uroot --batch --skip-column-names 2>&1 <<'SQL'
CREATE DATABASE names_t;
CREATE TABLE names_t.people (name VARCHAR(40));
INSERT INTO names_t.people VALUES ('Łukasz Żółć');
SELECT name FROM names_t.people;
SELECT @@character_set_server, @@collation_server;
SQL
    ) || true
    [ "$(printf '%s\n' "$got" | head -1)" = "Łukasz Żółć" ] && ok "the sandbox keeps Łukasz Żółć" \
        || fail "the sandbox refused or changed the name: $got"
    printf '%s\n' "$got" | tail -1 | grep -q $'^utf8mb4\tutf8mb4_general_ci$' \
        || fail "sandbox character set: $(printf '%s\n' "$got" | tail -1)"
    "$src/scripts/run.sh" --stop-sandbox >/dev/null || fail "--stop-sandbox"
fi

# The test suite's own sandbox (this test runs inside it) has the same defaults.
if [ -n "${VELDRY_SANDBOX_SOCKET:-}" ]; then
    got=$(mariadb --no-defaults --socket="$VELDRY_SANDBOX_SOCKET" -uroot \
          --password="$VELDRY_SANDBOX_PASSWORD" --batch --skip-column-names 2>&1 <<'SQL'
CREATE DATABASE IF NOT EXISTS run_script_names_t;
CREATE TABLE run_script_names_t.people (name VARCHAR(40));
INSERT INTO run_script_names_t.people VALUES ('Łukasz Żółć');
SELECT name FROM run_script_names_t.people;
DROP DATABASE run_script_names_t;
SQL
    ) || true
    [ "$got" = "Łukasz Żółć" ] && ok "the test sandbox keeps Łukasz Żółć" \
        || fail "the test sandbox refused or changed the name: $got"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all run.sh checks passed"
