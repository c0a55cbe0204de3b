# Sourced by run.sh and test.sh: installs the Debian packages the build needs when they are missing.
# Uses sudo when not root. Nothing is downloaded at build time beyond these packages.

d700_install_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What building and running the tool needs; libtelnet carries the rfc2217:// lines.
D700_RUN_PACKAGES=(cmake ninja-build g++ pkgconf qt6-base-dev libgl-dev fonts-liberation
                   libtelnet-dev libgtest-dev libgmock-dev libbenchmark-dev)
# What the tests need on top: clang and its sanitizer/fuzzer runtime for the fuzz targets; for the
# install test desktop-file-validate, groff for the manual pages, dpkg-shlibdeps, which gives
# the Debian package its library dependencies, appstreamcli, update-mime-database, xdg-mime with
# GIO (libglib2.0-bin) to name file types, and systemd-analyze; for the window clicked with real X
# events an X server of its own (xvfb-run, which needs xauth) and xdotool; ser2net shares
# d700sim's line on 127.0.0.1 for the tests and benchmarks of network lines; python3's JSON parser
# reads what --json prints; headless chromium reads the nightly back-up's report page as a browser
# does, and promtool (prometheus) checks its metrics; for the window read as a screen reader reads
# it the accessibility bus (at-spi2-core), its Python bindings and a session bus of the test's own
# (dbus-run-session, in dbus-daemon).
D700_TEST_PACKAGES=(clang libclang-rt-dev desktop-file-utils groff-base dpkg-dev appstream
                    shared-mime-info xdg-utils libglib2.0-bin systemd xvfb xauth xdotool ser2net
                    python3 chromium prometheus at-spi2-core python3-pyatspi dbus-daemon)
