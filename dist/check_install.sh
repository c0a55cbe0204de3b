#!/usr/bin/env bash
# Installs a build the way a package does (prefix /usr, into DESTDIR) and checks what lands there
# (and that an install into another prefix writes nothing outside it, its settings below it,
# keeps settings that were edited and puts the new ones beside them):
# the programs, the desktop entry (valid for desktop-file-validate), the AppStream metadata
# (valid for appstreamcli, offline), the icons in their sizes, the manual pages (formatting
# without a warning); that the installed tool answers --version and --help with no display at
# all; that the file types make xdg-mime name a backup file's type by its name and by its first
# line; that systemd-analyze finds nothing to say about the nightly back-up's units; that the
# completion of d700bk-cli loads in bash and completes; and with --deb, that `cpack -G DEB` makes
# a package holding the same files, depending on the Qt widgets, the Qt platform plugins and the
# fonts, recommending shared-mime-info and keeping the nightly back-up's settings as a conffile.
#
#   dist/check_install.sh BUILD_DIR VERSION [--deb]
set -euo pipefail

build=$1
version=$2
deb=${3:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

root="$scratch/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "cmake --install"; }

files=(
  usr/bin/d700bk
  usr/bin/d700sim
  usr/bin/d700bk-cli
  usr/share/applications/d700bk.desktop
  usr/share/icons/hicolor/scalable/apps/d700bk.svg
  usr/share/man/man1/d700bk.1
  usr/share/man/man1/d700sim.1
  usr/share/man/man1/d700bk-cli.1
  usr/share/man/man1/d700bk-nightly-backup.1
  usr/share/metainfo/org.example.d700bk.metainfo.xml
  usr/share/mime/packages/d700bk.xml
  usr/share/bash-completion/completions/d700bk-cli
  usr/bin/d700bk-nightly-backup
  usr/lib/systemd/system/d700bk-nightly-backup.service
  usr/lib/systemd/system/d700bk-nightly-backup.timer
  etc/d700bk/nightly-backup.conf
)
for size in 16 22 24 32 48 64 128 256; do
  files+=("usr/share/icons/hicolor/${size}x${size}/apps/d700bk.png")
done
for f in "${files[@]}"; do
  [ -f "$root/$f" ] || fail "$f is not installed"
done
grep -qx 'EnvironmentFile=/etc/d700bk/nightly-backup.conf' \
  "$root/usr/lib/systemd/system/d700bk-nightly-backup.service" || fail "the service reads no /etc/d700bk"

# Another prefix: everything below it (the settings in PREFIX/etc/d700bk, which the service
# reads); installed again over edited settings, those stay and the new ones go beside them.
prefix="$scratch/local"
cmake --install "$build" --prefix "$prefix" >"$scratch/install-prefix.log" 2>&1 ||
  { cat "$scratch/install-prefix.log" >&2; fail "cmake --install --prefix"; }
outside=$(grep -v "^$prefix/" "$build/install_manifest.txt" || true)
[ -z "$outside" ] || fail "an install into $prefix wrote $outside"
settings="$prefix/etc/d700bk/nightly-backup.conf"
[ -f "$settings" ] || fail "no settings in $prefix/etc/d700bk"
grep -qx "EnvironmentFile=$settings" "$prefix/lib/systemd/system/d700bk-nightly-backup.service" ||
  fail "the service of $prefix does not read $settings"
echo "D700BK_BACKUP_PORTS=/dev/ttyS7" >>"$settings"
cp "$settings" "$scratch/edited.conf"
cmake --install "$build" --prefix "$prefix" >>"$scratch/install-prefix.log" 2>&1 || fail "cmake --install again"
cmp -s "$settings" "$scratch/edited.conf" || fail "an install replaced the edited settings"
cmp -s "$settings.dist" "$(dirname "$0")/nightly-backup.conf" || fail "the new settings are not beside them"

for f in usr/bin/d700bk usr/bin/d700sim usr/bin/d700bk-cli usr/bin/d700bk-nightly-backup; do
  [ -x "$root/$f" ] || fail "$f is not executable"
done

# A PNG's width and height are the two big-endian words after its 16-byte signature and header.
png_size() {
  od -An -tu1 -j16 -N8 "$1" |
    awk '{ printf "%dx%d", (($1*256+$2)*256+$3)*256+$4, (($5*256+$6)*256+$7)*256+$8 }'
}
for size in 16 48 256; do
  f="$root/usr/share/icons/hicolor/${size}x${size}/apps/d700bk.png"
  [ "$(head -c 8 "$f" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$f is no PNG"
  [ "$(png_size "$f")" = "${size}x${size}" ] || fail "$f is $(png_size "$f"), not ${size}x${size}"
done
grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/d700bk.svg" || fail "the SVG is no SVG"

# No display and no platform plugin asked for: the answers must come before Qt starts.
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
out=$("${no_display[@]}" "$root/usr/bin/d700bk" --version) || fail "d700bk --version failed"
[ "$out" = "d700bk $version" ] || fail "d700bk --version printed '$out'"
"${no_display[@]}" "$root/usr/bin/d700bk" --help | grep -q '^Usage: d700bk' ||
  fail "d700bk --help printed no usage"
# A usage error ends it before its window opens (the toolkit is up by then, to take its own
# options first; it leaks what it keeps until exit, which is no fault here).
usage_error() {
  local status=0
  ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen "$root/usr/bin/d700bk" "$@" \
    2>"$scratch/usage.err" >/dev/null || status=$?
  if [ "$status" != 2 ] || ! grep -q "^Try 'd700bk --help'" "$scratch/usage.err"; then
    fail "d700bk $*: status $status, $(cat "$scratch/usage.err")"
  fi
}
usage_error --no-such-option
usage_error one.kxb two.kxb
usage_error ""
"$root/usr/bin/d700sim" --help | grep -q '^Usage: d700sim' || fail "d700sim --help printed no usage"
"$root/usr/bin/d700bk-cli" --help | grep -q '^Usage: d700bk-cli' ||
  fail "d700bk-cli --help printed no usage"
"$root/usr/bin/d700bk-nightly-backup" --help | grep -q '^Usage: d700bk-nightly-backup' ||
  fail "d700bk-nightly-backup --help printed no usage"

desktop-file-validate "$root/usr/share/applications/d700bk.desktop" ||
  fail "desktop-file-validate refuses the desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.example.d700bk.metainfo.xml" \
  >"$scratch/appstream.log" 2>&1 || { cat "$scratch/appstream.log" >&2; fail "appstreamcli refuses the metadata"; }
grep -qx 'Exec=d700bk %f' "$root/usr/share/applications/d700bk.desktop" ||
  fail "the desktop entry does not hand d700bk the file"
grep -qx 'MimeType=application/x-kxr-d700-backup;' "$root/usr/share/applications/d700bk.desktop" ||
  fail "the desktop entry names no backup file type"
for page in d700bk.1 d700sim.1 d700bk-cli.1 d700bk-nightly-backup.1; do
  warnings=$(groff -man -ww -z "$root/usr/share/man/man1/$page" 2>&1)
  [ -z "$warnings" ] || fail "$page: $warnings"
  grep -q "d700bk $version" "$root/usr/share/man/man1/$page" || fail "$page names no version"
done

# The file types, from the installed data alone in a scratch data folder: by name, and by the
# first line of a file without the name. GIO reads them as a GNOME file manager does.
xdg="$scratch/xdg"
mkdir -p "$xdg/mime/packages" "$scratch/files"
cp "$root/usr/share/mime/packages/d700bk.xml" "$xdg/mime/packages/"
XDG_DATA_HOME="$xdg" update-mime-database "$xdg/mime" || fail "update-mime-database refuses the file types"
printf 'KXR-D700BUVER1.00\n0a0000ff01000a000000Hall\n' >"$scratch/files/rack.kxb"
cp "$scratch/files/rack.kxb" "$scratch/files/rack-without-extension"
printf 'KXR-D700VER1.10\n0a0000ff01000a000000Hall\n' >"$scratch/files/hall.kxd"
cp "$scratch/files/hall.kxd" "$scratch/files/hall-without-extension"
for probe in rack.kxb:backup rack-without-extension:backup hall.kxd:program \
  hall-without-extension:program; do
  file=${probe%%:*}
  type=$(XDG_CURRENT_DESKTOP=GNOME XDG_DATA_HOME="$xdg" xdg-mime query filetype "$scratch/files/$file")
  [ "$type" = "application/x-kxr-d700-${probe#*:}" ] || fail "xdg-mime gives $file the type '$type'"
done

# The units as systemd reads them, in a scratch root that holds the system's own units (which
# they refer to), the installed ones and the script the service runs.
units=/usr/lib/systemd/system
[ -d "$units" ] || units=/lib/systemd/system
sysroot="$scratch/sysroot"
mkdir -p "$sysroot/usr/lib/systemd/system" "$sysroot/usr/bin" "$sysroot/etc"
cp -a "$units/." "$sysroot/usr/lib/systemd/system/"
cp "$root"/usr/lib/systemd/system/d700bk-nightly-backup.* "$sysroot/usr/lib/systemd/system/"
cp "$root/usr/bin/d700bk-nightly-backup" "$sysroot/usr/bin/"
cp -r "$root/etc/d700bk" "$sysroot/etc/"
said=$(systemd-analyze verify --man=no --root="$sysroot" d700bk-nightly-backup.service \
  d700bk-nightly-backup.timer 2>&1) || fail "systemd-analyze verify: $said"
[ -z "$said" ] || fail "systemd-analyze verify: $said"
grep -q '^WantedBy=timers.target' "$root/usr/lib/systemd/system/d700bk-nightly-backup.timer" ||
  fail "the timer is not meant for timers.target"

# The completion: it loads into a plain bash and completes commands, options, ports and backup
# files.
(cd "$scratch/files" && bash --norc --noprofile -c '
  set -e
  source "$1"
  complete -p d700bk-cli | grep -q _d700bk_cli
  words() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _d700bk_cli; echo "${COMPREPLY[*]}"; }
  [ "$(words d700bk-cli sa)" = save-program ]
  [[ "$(words d700bk-cli backup --port "")" == "1 2 3 4"* ]]
  [ "$(words d700bk-cli show r)" = rack.kxb ]
  [ "$(words d700bk-cli diff rack.kxb r)" = rack.kxb ]
  [ "$(words d700bk-cli save-program 12 h)" = hall.kxd ]
  [ "$(words d700bk-cli restore rack.kxb --protected=o)" = --protected=overwrite ]
  # A snapshot replaces no file: the backup file there is not offered.
  mkdir -p ./snapshots
  [ "$(words d700bk-cli restore rack.kxb --snapshot "")" = snapshots ]
  [ "$(words d700bk-cli list --q)" = --quiet ]
  [ "$(words d700bk-cli rep)" = report ]
  [ "$(words d700bk-cli report --met)" = --metrics ]
  # After "--", a word that begins with "-" is a file.
  : >./-night.kxb
  [ "$(words d700bk-cli show -- -)" = -night.kxb ]
' completion "$root/usr/share/bash-completion/completions/d700bk-cli") ||
  fail "the completion of d700bk-cli does not load or complete"

if [ "$deb" = --deb ]; then
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB"; }
  package=$(find "$scratch/package" -maxdepth 1 -name '*.deb' | head -n 1)
  [ -n "$package" ] || fail "cpack made no .deb"
  [ "$(dpkg-deb -f "$package" Version)" = "$version" ] || fail "the package's version is not $version"
  depends=$(dpkg-deb -f "$package" Depends)
  for dependency in libqt6widgets6 qt6-qpa-plugins fonts-liberation; do
    grep -q "\b$dependency\b" <<<"$depends" || fail "the package does not depend on $dependency: $depends"
  done
  grep -q '\bshared-mime-info\b' <<<"$(dpkg-deb -f "$package" Recommends)" ||
    fail "the package does not recommend shared-mime-info"
  [ "$(dpkg-deb --info "$package" conffiles)" = /etc/d700bk/nightly-backup.conf ] ||
    fail "the nightly back-up's settings are no conffile"
  contents=$(dpkg-deb -c "$package" | awk '{ print $NF }')
  for f in "${files[@]}"; do
    grep -qxF "./$f" <<<"$contents" || fail "the package lacks $f"
  done
fi
echo "installed and checked: ${#files[@]} files"
