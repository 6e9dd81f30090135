# SPDX-License-Identifier: MIT
# Sourced by the benchmark scripts: the build they time and what they need around it.
#   bench_build BUILD_DIR       sets build (its absolute path), tones (its lunt-tones) and compare
#                               (compare_runs, which runs two commands alternately in one run)
#   need_tools WHY PACKAGES TOOL...
#                               stops, naming the Debian packages to install, when a tool is missing
#   scratch_folders             sets shm (a folder on tmpfs) and disk (one on disk, under
#                               LUNT_BENCH_DISK, default /var/tmp), both removed when the script ends

bench_build() {
  build=$(realpath "$1")
  tones=$build/src/cli/lunt-tones
  compare=$build/bench/compare_runs
}

need_tools() {
  local why=$1 packages=$2 tool
  shift 2
  for tool in "$@"; do
    command -v "$tool" >/dev/null || {
      echo "$tool is needed $why: apt-get install -y --no-install-recommends $packages" >&2
      exit 1
    }
  done
}

scratch_folders() {
  disk=$(mktemp -d "${LUNT_BENCH_DISK:-/var/tmp}/lunt-bench.XXXXXX")
  shm=$(mktemp -d /dev/shm/lunt-bench.XXXXXX)
  trap 'rm -rf "$disk" "$shm"' EXIT
}
