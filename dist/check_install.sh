#!/usr/bin/env bash
# Installs a build the way a package does (prefix /usr, into DESTDIR) and checks what lands there:
# both programs, the desktop entry (valid for desktop-file-validate), the icons in their sizes,
# the manual pages (formatting without a warning); that the installed tool answers --version and
# --help with no display at all; and with --deb, that `cpack -G DEB` makes a package holding
# the same files and depending on the Qt widgets, the Qt platform plugins and the fonts.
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
)
for size in 16 22 24 32 48 64 128 256; do
  files+=("usr/share/icons/hicolor/${size}x${size}/apps/d700bk.png")
done
for f in "${files[@]}"; do
  [ -f "$root/$f" ] || fail "$f is not installed"
done
for f in usr/bin/d700bk usr/bin/d700sim usr/bin/d700bk-cli; do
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
"$root/usr/bin/d700sim" --help | grep -q '^Usage: d700sim' || fail "d700sim --help printed no usage"
"$root/usr/bin/d700bk-cli" --help | grep -q '^Usage: d700bk-cli' ||
  fail "d700bk-cli --help printed no usage"

desktop-file-validate "$root/usr/share/applications/d700bk.desktop" ||
  fail "desktop-file-validate refuses the desktop entry"
for page in d700bk.1 d700sim.1 d700bk-cli.1; do
  warnings=$(groff -man -ww -z "$root/usr/share/man/man1/$page" 2>&1)
  [ -z "$warnings" ] || fail "$page: $warnings"
  grep -q "d700bk $version" "$root/usr/share/man/man1/$page" || fail "$page names no version"
done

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
  contents=$(dpkg-deb -c "$package" | awk '{ print $NF }')
  for f in "${files[@]}"; do
    grep -qxF "./$f" <<<"$contents" || fail "the package lacks $f"
  done
fi
echo "installed and checked: ${#files[@]} files"
