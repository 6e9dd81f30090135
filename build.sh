#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One entry point for setting up, building, starting and testing.
#   ./build.sh run              install what is missing, build (build-run/), start the window
#   ./build.sh test             install what is missing, build (build/), run every test, then
#                               build the Debian package in a scratch copy and check it
#   ./build.sh test --sanitize  the tests, built with AddressSanitizer and UBSan (build-asan/)
#   ./build.sh bench            build the benchmarks (build-bench/) and run them
#   ./build.sh package          build the Debian package into build-package/
#   ./build.sh package --clean  build it without its tests in a clean Debian 12 chroot
#                               (build-clean/), check it with lintian and piuparts
#   ./build.sh windows          cross-build for 64-bit Windows (build-windows/), run its tests
#                               under Wine, and pack build-windows/lunt-<version>-windows-x64.zip
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-}
option=${2:-}
# To build: the compiler and build tools, Qt for the window, alsa-lib, libsndfile (WAV files),
# CLI11 (lunt-tones' options), nlohmann-json (list --json), xcb's header (the window's X events),
# FFTW (the decoder's spectra), libpng (check's spectrograms); to run: the ALSA plugin of the
# sound server and the fonts the window uses.
build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev libasound2-dev libsndfile1-dev
  libcli11-dev nlohmann-json3-dev libxcb1-dev libfftw3-dev libpng-dev libasound2-plugins
  fonts-dejavu-core fonts-liberation2)
# To test: GoogleTest; the private audio server (pulseaudio, pactl); desktop-file-validate and
# appstreamcli for the installed files; man for the man pages; Xvfb, xdotool, xprop for the
# window under a real X server, and icewm, a window manager that goes by the window's hints;
# unshare for the full and read-only file systems; bc in scripts; bash-completion for the
# completion test; libsamplerate to resample the decoder's corpus and
# espeak-ng to speak over it; sox for check's impaired channel; Chromium to open check's report;
# clang-format for the format check.
test_packages=(libgtest-dev pulseaudio pulseaudio-utils desktop-file-utils appstream man-db
  xvfb xdotool x11-utils icewm util-linux bc bash-completion libsamplerate0-dev espeak-ng sox
  chromium clang-format)
# For Windows: the MinGW-w64 compiler (posix threads), GoogleTest's sources, Wine to run the
# tests, the private audio server, python3 to compare captures and pixels, bc for the timings,
# Xvfb, xdotool, xwd and xwininfo for the window, zip and unzip to pack and check the archive,
# wrestool (icoutils) to read the programs' manifests and version records; dpkg-dev
# (dpkg-source), Debian's archive keyring and libkissfft-dev (whose version is fetched) to fetch
# and check kissfft's source, the Windows build's transform.
windows_packages=(g++-mingw-w64-x86-64-posix googletest wine64 wine pulseaudio pulseaudio-utils
  python3 bc xvfb xdotool x11-apps x11-utils zip unzip icoutils dpkg-dev debian-archive-keyring
  libkissfft-dev)
# To build and check the Debian package (dpkg-buildpackage insists on build-essential).
package_packages=(build-essential dpkg-dev debhelper lintian)
# To build it in a clean Debian 12 chroot and check its installation (package --clean).
clean_package_packages=(mmdebstrap piuparts lintian)
# To benchmark: Google Benchmark; aplay and sox for the comparisons; bc for the figures;
# libsamplerate and espeak-ng for the decoder's corpus.
bench_packages=(libbenchmark-dev alsa-utils sox bc pulseaudio pulseaudio-utils
  libsamplerate0-dev espeak-ng)

# Every package the command needs, each once, all of them known before anything runs.
packages_of_command() {
  case $mode in
  run) echo "${build_packages[@]}" ;;
  test)
    echo "${build_packages[@]}" "${test_packages[@]}"
    [[ $option == --sanitize ]] || echo "${package_packages[@]}"
    ;;
  bench) echo "${build_packages[@]}" "${bench_packages[@]}" ;;
  package)
    if [[ $option == --clean ]]; then
      echo "${clean_package_packages[@]}"
    else
      echo "${build_packages[@]}" "${test_packages[@]}" "${package_packages[@]}"
    fi
    ;;
  windows) echo "${build_packages[@]}" "${windows_packages[@]}" ;;
  esac
}

need_packages() {
  local -A seen=()
  local missing=()
  for p in "$@"; do
    [[ -n ${seen[$p]:-} ]] && continue
    seen[$p]=1
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  local line="apt-get install -y --no-install-recommends ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then
    echo "Missing Debian packages. As root, run:" >&2
    echo "  apt-get update && $line" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive $line >/dev/null
}

# Every configure states the options its command needs, so the trees never inherit another
# command's choice.
# LUNT_WERROR=ON (as CI sets it) makes every compiler warning an error.
configure_and_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DLUNT_WERROR="${LUNT_WERROR:-OFF}" "$@" >/dev/null
  cmake --build "$dir"
}

# Runs a command with TMPDIR a fresh folder of its own, removed afterwards; fails when the
# command left anything in it (listed), as a test that leaves files behind fills the disk in
# the end. A test's scratch folder is removed by a watcher just after the test ends, so the
# folder is looked at once it has had a moment to empty.
leftover_wait_seconds=10
run_tmpdir=
trap '[[ -z $run_tmpdir ]] || rm -rf "$run_tmpdir"' EXIT
with_own_tmpdir() {
  local status=0 waited=0
  run_tmpdir=$(mktemp -d "${TMPDIR:-/tmp}/lunt-run-XXXXXX")
  TMPDIR=$run_tmpdir "$@" || status=$?
  while [[ -n $(ls -A "$run_tmpdir") ]] && ((waited < leftover_wait_seconds)); do
    sleep 1
    waited=$((waited + 1))
  done
  # The sound library makes a runtime folder of its own (pulse-*) for a client started without
  # one, at times outside any test's scratch folder: named, removed, but no failure of ours.
  local library_folder
  for library_folder in "$run_tmpdir"/pulse-*; do
    [[ -e $library_folder ]] || continue
    echo "note: the sound library left ${library_folder##*/} in the temporary folder of: $*" >&2
    rm -rf "$library_folder"
  done
  if [[ -n $(ls -A "$run_tmpdir") ]]; then
    echo "left behind in the temporary folder by: $*" >&2
    find "$run_tmpdir" -mindepth 1 -maxdepth 2 -printf '  %P\n' | head -20 >&2 || true
    ((status != 0)) || status=1
  fi
  rm -rf "$run_tmpdir"
  run_tmpdir=
  return "$status"
}

case $mode in
run | test | bench | package | windows)
  # shellcheck disable=SC2046 # package names are single words
  need_packages $(packages_of_command)
  ;;
*)
  echo "usage: $0 run | test [--sanitize] | bench | package [--clean] | windows" >&2
  exit 2
  ;;
esac

case $mode in
run)
  configure_and_build build-run -DBUILD_TESTING=OFF -DLUNT_BUILD_BENCH=OFF
  if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    echo "Built build-run/src/ui/lunt, but there is no display to show its window on (DISPLAY" >&2
    echo "and WAYLAND_DISPLAY are unset). Start it from a desktop session, or use" >&2
    echo "build-run/src/cli/lunt-tones (see README.md)." >&2
    exit 1
  fi
  exec build-run/src/ui/lunt
  ;;
test)
  if [[ $option == --sanitize ]]; then
    dir=build-asan
    configure_and_build "$dir" -DBUILD_TESTING=ON -DLUNT_SANITIZE=ON -DLUNT_BUILD_BENCH=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # System libraries (D-Bus, fontconfig) keep some allocations until exit; none of ours.
    export LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0
  else
    dir=build
    configure_and_build "$dir" -DBUILD_TESTING=ON -DLUNT_SANITIZE=OFF -DLUNT_BUILD_BENCH=OFF
  fi
  export QT_QPA_PLATFORM=offscreen
  with_own_tmpdir ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$(nproc)"
  if [[ $option != --sanitize ]]; then
    with_own_tmpdir scripts/package.sh --check
  fi
  ;;
bench)
  configure_and_build build-bench -DBUILD_TESTING=ON -DLUNT_BUILD_BENCH=ON -DLUNT_SANITIZE=OFF
  QT_QPA_PLATFORM=offscreen build-bench/bench/engine_bench
  QT_QPA_PLATFORM=offscreen build-bench/bench/ui_bench
  build-bench/bench/decoder_bench
  build-bench/bench/fft_bench
  bench/startup.sh build-bench
  bench/render_all.sh build-bench
  bench/decode_pipe.sh build-bench
  bench/wakeups.sh build-bench
  ;;
package)
  if [[ $option == --clean ]]; then
    scripts/clean_build.sh
  else
    scripts/package.sh
  fi
  ;;
windows)
  # The Linux lunt-tones that the Windows one must match byte for byte.
  configure_and_build build-windows/host -DBUILD_TESTING=OFF -DLUNT_BUILD_UI=OFF \
    -DLUNT_BUILD_BENCH=OFF -DLUNT_SANITIZE=OFF
  # kissfft has no MinGW package: Debian's source of it, compiled by the cross build.
  scripts/kissfft_source.sh build-windows
  configure_and_build build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
    -DLUNT_KISSFFT_SOURCE="$PWD/build-windows/kissfft-source" \
    -DLUNT_LINUX_TONES="$PWD/build-windows/host/src/cli/lunt-tones"
  # The zip packs what was built whether or not every test passed; a failed test still fails
  # the command, after the zip.
  tests_status=0
  with_own_tmpdir ctest --test-dir build-windows --output-on-failure --no-tests=error ||
    tests_status=$?
  scripts/windows_zip.sh build-windows
  if [[ $tests_status != 0 ]]; then
    echo "packed the zip, but tests failed under Wine (see above)" >&2
    exit "$tests_status"
  fi
  ;;
esac
