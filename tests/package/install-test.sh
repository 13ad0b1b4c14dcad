#!/usr/bin/env bash
# install-test.sh BUILD_DIR
# Installs the build twice into scratch folders: per user (a prefix in $HOME, as
# `cmake --install build --prefix ~/.local`) and for the system (prefix /usr under DESTDIR), and
# checks where the files of /etc went.
set -euo pipefail
build=$1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/veldry-install-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

home=$scratch/home
mkdir -p "$home"
HOME=$home XDG_CONFIG_HOME=$scratch/config cmake --install "$build" --prefix "$home/.local" \
    >"$scratch/user.log" 2>&1 || { cat "$scratch/user.log" >&2; fail "per-user install"; }
[ -f "$scratch/config/autostart/zephra-dock.desktop" ] \
    && ok "autostart entry in \$XDG_CONFIG_HOME/autostart" \
    || fail "no autostart entry in $scratch/config/autostart"
grep -q '^Exec=zephra-dock$' "$scratch/config/autostart/zephra-dock.desktop" 2>/dev/null \
    || fail "the autostart entry does not start zephra-dock"
# The user's own copy in the autostart folder is where a desktop's session settings turn the entry
# off: installing again (an upgrade) leaves it off.
for off in 'Hidden=true' 'X-GNOME-Autostart-enabled=false'; do
    printf '[Desktop Entry]\nType=Application\nName=Zephra Server Manager Dockling\nExec=zephra-dock\n%s\n' \
        "$off" >"$scratch/config/autostart/zephra-dock.desktop"
    HOME=$home XDG_CONFIG_HOME=$scratch/config cmake --install "$build" --prefix "$home/.local" \
        >"$scratch/again.log" 2>&1 || fail "per-user install again"
    grep -qx "$off" "$scratch/config/autostart/zephra-dock.desktop" \
        && ok "an autostart entry the user turned off ($off) stays off" \
        || fail "installing again turned the autostart entry back on ($off)"
done
[ ! -e "$home/.local/etc" ] && ok "nothing under <prefix>/etc" || fail "files under $home/.local/etc"
[ -x "$home/.local/bin/veldry-manager" ] || fail "no veldry-manager in $home/.local/bin"
[ -f "$home/.local/share/applications/tollam-log-viewer.desktop" ] || fail "no desktop entry"
[ -f "$home/.local/share/doc/veldry/manager.md" ] || fail "no documentation in share/doc/veldry"
version=$(timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$home/.local/bin/veldry-manager" --version) \
    && [ "$version" = "veldry-manager $(sed -n 's/^project(Veldry VERSION \([0-9.]*\).*/\1/p' \
        "$(dirname "$0")/../../CMakeLists.txt")" ] \
    && ok "installed veldry-manager --version: $version" || fail "installed --version: $version"

help=$(timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$home/.local/bin/tollam-log-viewer" --help) || true
grep -qx "Documentation: $home/.local/share/doc/veldry" <<<"$help" \
    && ok "the installed program's documentation is the installed folder" \
    || fail "installed --help: $help"

# Without XDG_CONFIG_HOME the user's ~/.config is meant.
rm -rf "$home"; mkdir -p "$home"
env -u XDG_CONFIG_HOME HOME=$home cmake --install "$build" --prefix "$home/.local" \
    >"$scratch/user2.log" 2>&1 || fail "per-user install without XDG_CONFIG_HOME"
[ -f "$home/.config/autostart/zephra-dock.desktop" ] && ok "autostart entry in ~/.config/autostart" \
    || fail "no autostart entry in ~/.config/autostart"

# The system install keeps its files of /etc in /etc.
stage=$scratch/stage
HOME=$home DESTDIR=$stage cmake --install "$build" --prefix /usr >"$scratch/system.log" 2>&1 \
    || { cat "$scratch/system.log" >&2; fail "system install"; }
[ -f "$stage/etc/xdg/autostart/zephra-dock.desktop" ] && ok "system autostart in /etc/xdg/autostart" \
    || fail "no /etc/xdg/autostart/zephra-dock.desktop"
[ -f "$stage/etc/veldry/system-paths.json" ] || fail "no /etc/veldry/system-paths.json"
[ "$(stat -c %a "$stage/etc/veldry/system-paths.json" 2>/dev/null)" = 644 ] \
    || fail "system-paths.json is not mode 644"
[ ! -e "$stage/usr/etc" ] || fail "files under /usr/etc"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all install checks passed"
