#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, then the whole suite again under
# AddressSanitizer + UndefinedBehaviorSanitizer, then the fuzz targets for a bounded time.
#
#   ./test.sh            all of it
#   ./test.sh --quick    the normal build and its tests only
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

quick=0
[ "${1:-}" = "--quick" ] && quick=1

d700_install_packages "${D700_RUN_PACKAGES[@]}" "${D700_TEST_PACKAGES[@]}"
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1

echo "== build and test =="
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build
ctest --test-dir build -j "$jobs" --timeout 300

# Root writes into read-only folders and files and opens any device, so the tests of those failures
# skip themselves under root (as in CI). Run them once more as an unprivileged user, from a copy any
# user can reach.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  echo "== read-only and unreadable file and unwritable device tests as an unprivileged user =="
  scratch=$(mktemp -d)
  chmod 755 "$scratch"
  cp build/tests/test_profile build/tests/test_data build/tests/test_link build/tests/test_cli \
    build/d700bk-cli build/d700sim "$scratch/"
  for t in test_profile test_data test_link test_cli; do
    (cd "$scratch" && setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$scratch" \
      TMPDIR=/tmp D700BK_TEST_PROGRAMS="$scratch" "./$t" \
      --gtest_filter='*ReadOnly*:*Unwritable*:*Unreadable*' --gtest_brief=1)
  done
  rm -rf "$scratch"
fi

[ "$quick" = 1 ] && exit 0

echo "== build and test under ASan + UBSan =="
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DD700BK_SANITIZE=ON -DD700BK_BENCH=OFF >/dev/null
ninja -C build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp" \
  ctest --test-dir build-asan -j "$jobs" --timeout 600

if [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzz =="
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DD700BK_FUZZ=ON \
    -DD700BK_GUI=OFF -DD700BK_TESTS=OFF -DD700BK_BENCH=OFF >/dev/null
  ninja -C build-fuzz
  # About two minutes in all: every target for this many seconds.
  fuzz/run.sh build-fuzz "${D700BK_FUZZ_SECONDS:-18}"
fi
echo "== all tests passed =="
