#!/usr/bin/env bash
# package-test.sh SOURCE_DIR BUILD_DIR
# Needs the sandbox server's environment (scripts/sandbox-server.sh) and runs as part of ctest.
set -euo pipefail
src=$1
build=$2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/veldry-package-test.XXXXXX")
xvfb_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

deb=$(VELDRY_PACKAGE_DIR="$build" "$src/scripts/package.sh" | tail -1)
[ -f "$deb" ] || { echo "FAIL: no package built" >&2; exit 1; }
case "$(basename "$deb")" in veldry_*.deb) ok "built $deb" ;; *) fail "package name $(basename "$deb")" ;; esac

listing="$scratch/listing"
dpkg-deb -c "$deb" > "$listing"

# path mode: every file the package must hold, with its mode.
expect_file() {
    local path=$1 mode=$2 line
    line=$(awk -v p="./$path" '$6 == p' "$listing")
    if [ -z "$line" ]; then fail "missing $path"; return; fi
    set -- $line
    [ "$1" = "$mode" ] || fail "$path has mode $1, not $mode"
    [ "$2" = root/root ] || fail "$path is owned by $2"
}
exe=-rwxr-xr-x
doc=-rw-r--r--
for program in veldry-manager zephra-admin-tool veldry-setup-assistant tollam-log-viewer \
               tollam-config-editor zephra-dock; do
    expect_file "usr/bin/$program" $exe
    expect_file "usr/share/applications/$program.desktop" $doc
done
expect_file usr/libexec/veldry-auth-helper $exe
expect_file usr/share/polkit-1/actions/org.veldry.auth-helper.policy $doc
expect_file etc/veldry/system-paths.json $doc
expect_file etc/xdg/autostart/zephra-dock.desktop $doc
expect_file usr/share/veldry/MySQLstartup.tar $doc
expect_file usr/share/veldry/data.master.tar $doc
expect_file usr/share/doc/veldry/copyright $doc
libdir=$(awk '$6 ~ /ZephraServerManager\.dockling\/Info\.plist$/ { print $6 }' "$listing" | sed 's|^\./||; s|/ZephraServerManager.dockling/Info.plist$||')
[ -n "$libdir" ] || fail "no dockling bundle"
expect_file "$libdir/ZephraServerManager.dockling/Info.plist" $doc
expect_file "$libdir/ZephraServerManager.dockling/Resources/ZephraDockling.icns" $doc
expect_file "$libdir/ZephraServerManager.dockling/ZephraServerManager.so" $doc
# Nothing anyone may write, nothing set-id, nothing owned by another user.
awk '{ print $1, $2, $6 }' "$listing" | while read -r mode owner path; do
    [ "${mode:0:1}" != l ] && [ "${mode:8:1}" = w ] && echo "FAIL: $path is world-writable ($mode)"
    case "${mode:3:1}${mode:6:1}" in *s* | *S*) echo "FAIL: $path is set-id ($mode)" ;; esac
    [ "$owner" = root/root ] || echo "FAIL: $path is owned by $owner"
done > "$scratch/modes"
cat "$scratch/modes" >&2
[ -s "$scratch/modes" ] && failures=$((failures + 1))
ok "file list, owners and modes checked"

# conffiles: what lies under /etc is the administrator's.
mkdir -p "$scratch/control"
dpkg-deb -e "$deb" "$scratch/control"
for conffile in /etc/veldry/system-paths.json /etc/xdg/autostart/zephra-dock.desktop; do
    grep -qx "$conffile" "$scratch/control/conffiles" || fail "$conffile is not a conffile"
done

# Every dependency names a package the archive has.
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "no Depends"
for name in $(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/:any//; s/ //g' | sort -u); do
    apt-cache show "$name" >/dev/null 2>&1 || fail "dependency $name is not in the archive"
done
for needed in mariadb-client cron pkexec libqt6widgets6 libmariadb3; do
    echo "$depends" | tr ',' '\n' | sed 's/^ *//' | grep -q "^$needed\b" || fail "Depends lacks $needed"
done
ok "Depends: $depends"

root="$scratch/root"
dpkg -x "$deb" "$root"
for entry in "$root"/usr/share/applications/*.desktop "$root"/etc/xdg/autostart/*.desktop; do
    desktop-file-validate "$entry" >/dev/null || fail "desktop-file-validate $(basename "$entry")"
done
policy="$root/usr/share/polkit-1/actions/org.veldry.auth-helper.policy"
xmllint --noout "$policy" || fail "the policy file is no XML"
[ "$(xmllint --xpath 'string(/policyconfig/action/@id)' "$policy")" = org.veldry.auth-helper ] \
    || fail "the policy's action id"
[ "$(xmllint --xpath 'string(/policyconfig/action/annotate[@key="org.freedesktop.policykit.exec.path"])' "$policy")" \
    = /usr/libexec/veldry-auth-helper ] || fail "the policy's helper path"
# The copyright file: the source tree's own, in Debian's machine-readable format (read with
# python-debian, strictly), a Files paragraph with a copyright and a licence text for every file the
# package holds, and no "no licence stated" once the source tree has a licence file.
copyright="$root/usr/share/doc/veldry/copyright"
cmp -s "$copyright" "$src/cmake/copyright" || fail "the copyright file is not cmake/copyright"
licence_file=$(cd "$src" && ls -d LICENSE* LICENCE* COPYING* 2>/dev/null | head -1 || true)
awk '$1 ~ /^-/ { sub(/^\.\//, "", $6); print $6 }' "$listing" > "$scratch/files"
if /usr/bin/python3 - "$copyright" "$scratch/files" "$licence_file" > "$scratch/copyright.log" 2>&1 <<'PY'
import sys
from debian import copyright

with open(sys.argv[1], encoding="utf-8") as f:
    doc = copyright.Copyright(f, strict=True)
problems = []
if doc.header.format != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
    problems.append("Format is %r" % doc.header.format)
if doc.header.upstream_name != "Veldry":
    problems.append("Upstream-Name is %r" % doc.header.upstream_name)
texts = {p.license.synopsis for p in doc.all_license_paragraphs() if p.license.text.strip()}
with open(sys.argv[2], encoding="utf-8") as f:
    for path in f.read().split():
        paragraph = doc.find_files_paragraph(path)
        if paragraph is None:
            problems.append("no Files paragraph covers " + path)
        elif not paragraph.copyright.strip():
            problems.append("no Copyright for " + path)
        elif not paragraph.license.text.strip() and paragraph.license.synopsis not in texts:
            problems.append("no licence text for %s (%s)" % (path, paragraph.license.synopsis))
        elif sys.argv[3] and paragraph.license.synopsis == "no-licence-stated":
            problems.append("%s names a licence, the copyright file none" % sys.argv[3])
            break
print("\n".join(problems))
sys.exit(1 if problems else 0)
PY
then
    ok "copyright file"
else
    fail "copyright file: $(cat "$scratch/copyright.log")"
fi
python_json() { grep -q "\"$1\": \"$2\"" "$root/etc/veldry/system-paths.json"; }
python_json PathStartupScript "/usr/sbin/service mariadb start" || fail "system file: start command"
python_json PathChown /usr/bin/chown || fail "system file: chown"
python_json PathMysqldump /usr/bin/mysqldump || fail "system file: mysqldump"
ok "desktop entries, policy and system file"

# Veldry Manager from the unpacked files: it opens its navigator, which lists the sandbox's
# databases when the server is chosen, and a SIGTERM ends it with status 0.
home="$scratch/home"
mkdir -p "$home/config/veldry-manager" "$home/data" "$home/runtime"
chmod 700 "$home/runtime"
cat > "$home/config/veldry-manager/preferences.json" <<JSON
{
    "LoginServerList": { "0": "127.0.0.1" },
    "LoginUserList": { "0": "$VELDRY_SANDBOX_NOPASS_USER" },
    "LoginPortList": { "0": "$VELDRY_SANDBOX_PORT" },
    "LoginDisplayNameList": { "0": "sandbox" },
    "StartupNavPanel": "0",
    "StartupDBNav": "1"
}
JSON
display=:$((200 + RANDOM % 500))
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
show_databases() {
    mysql --protocol=socket -S "$VELDRY_SANDBOX_SOCKET" -uroot -p"$VELDRY_SANDBOX_PASSWORD" -N -B \
        -e "show global status like 'Com_show_databases'" | awk '{ print $2 }'
}
before=$(show_databases)
env -u DBUS_SESSION_BUS_ADDRESS -u QT_QPA_PLATFORM DISPLAY="$display" HOME="$home" \
    XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" \
    "$root/usr/bin/veldry-manager" > "$scratch/manager.log" 2>&1 &
app_pid=$!
window=$(DISPLAY="$display" timeout 20 xdotool search --sync --name '^Database Navigator$' | head -1 || true)
if [ -z "$window" ]; then
    fail "the navigator did not open"
else
    ok "the navigator opened"
    # Choose the server as a user does: a click on the first row of the server list, which lies
    # under the "Servers" heading at the window's top left.
    DISPLAY="$display" xdotool mousemove --window "$window" 60 52 click 1 || true
    for _ in $(seq 1 50); do
        [ "$(show_databases)" -gt "$before" ] && break
        sleep 0.2
    done
    [ "$(show_databases)" -gt "$before" ] && ok "the navigator read the databases" \
        || fail "the navigator did not reach the sandbox server"
fi
kill -TERM "$app_pid" 2>/dev/null || true
status=0
for _ in $(seq 1 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$app_pid" 2>/dev/null; then
    fail "Veldry Manager did not end after SIGTERM"
else
    wait "$app_pid" || status=$?
    app_pid=
    [ "$status" = 0 ] && ok "Veldry Manager ended cleanly" || fail "Veldry Manager ended with status $status"
fi
if [ "$failures" -ne 0 ]; then
    echo "--- manager output" >&2
    cat "$scratch/manager.log" >&2
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "all package checks passed"
