#!/usr/bin/env bash
# One entry point for setting up, building, starting and testing.
#   ./build.sh run              install what is missing, build, start the window
#   ./build.sh test             install what is missing, build, run every test
#   ./build.sh test --sanitize  the same, built with AddressSanitizer and UBSan (build-asan/)
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-}
sanitize=${2:-}
build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev libasound2-dev libsndfile1-dev
  libcli11-dev libasound2-plugins fonts-dejavu-core fonts-liberation2 libxcb1-dev)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev pulseaudio pulseaudio-utils
  desktop-file-utils appstream xvfb xdotool x11-utils util-linux)

need_packages() {
  local missing=()
  for p in "$@"; do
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

configure_and_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"
}

case $mode in
run)
  need_packages "${build_packages[@]}"
  configure_and_build build -DLUNT_BUILD_TESTS=OFF -DLUNT_BUILD_BENCH=OFF
  if [[ -x build/src/ui/lunt ]]; then
    if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
      echo "Built build/src/ui/lunt, but there is no display to show its window on (DISPLAY and" >&2
      echo "WAYLAND_DISPLAY are unset). Start it from a desktop session, or use" >&2
      echo "build/src/cli/lunt-tones (see README.md)." >&2
      exit 1
    fi
    exec build/src/ui/lunt
  fi
  echo "Built: build/src/cli/lunt-tones (the window is not built yet)."
  exec build/src/cli/lunt-tones --help
  ;;
test)
  need_packages "${build_packages[@]}" "${test_packages[@]}"
  if [[ $sanitize == --sanitize ]]; then
    dir=build-asan
    configure_and_build "$dir" -DLUNT_SANITIZE=ON -DLUNT_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # System libraries (D-Bus, fontconfig) keep some allocations until exit; none of ours.
    export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
  else
    dir=build
    configure_and_build "$dir"
  fi
  export QT_QPA_PLATFORM=offscreen
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
  ;;
*)
  echo "usage: $0 run | test [--sanitize]" >&2
  exit 2
  ;;
esac
