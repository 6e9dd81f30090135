#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A build.sh command as a user of a fresh Debian 12 meets it, in a minimal chroot that
# mmdebstrap makes from Debian's packages (needs root and the network; into
# build-fresh-COMMAND/):
#  1. an unprivileged user's ./build.sh COMMAND builds nothing and names one apt-get line for
#     everything the command needs;
#  2. root runs that line;
#  3. the user's ./build.sh COMMAND then passes without asking for anything more; after test,
#     ./build.sh run also builds the window program (and says there is no display for it).
#   scripts/fresh_machine.sh [test|windows]      (default: test)
set -euo pipefail
cd "$(dirname "$0")/.."
suite=bookworm
user=tester
command=test

# What happens in the chroot ($1), with the results in $2.
in_chroot() {
  local root=$1 out=$2 home status line
  home=/home/$user
  chroot "$root" useradd --create-home "$user"
  cp -a "$out/src" "$root$home/lunt"
  chroot "$root" chown -R "$user:$user" "$home/lunt"
  as_user() {  # as_user NAME COMMAND: runs COMMAND as the user in the tree, without a network
    local name=$1
    shift
    chroot "$root" unshare --net runuser -u "$user" -- sh -c "cd $home/lunt && $*" \
      >"$out/$name.out" 2>"$out/$name.err" && echo 0 >"$out/$name.status" || echo $? >"$out/$name.status"
  }

  as_user first "./build.sh $command"
  status=$(cat "$out/first.status")
  line=$(sed -n 's/^  \(apt-get update && apt-get install .*\)$/\1/p' "$out/first.err")
  if [[ $status != 1 || -z $line || $(wc -l <"$out/first.err") != 2 ]]; then
    echo "FAIL: the first ./build.sh $command (exit status $status) did not name one apt-get line:" >&2
    cat "$out/first.err" >&2
    return 1
  fi
  if compgen -G "$root$home/lunt/build*/" >/dev/null; then
    echo "FAIL: the first ./build.sh $command began to build before the packages were there" >&2
    return 1
  fi
  echo "named: $line"
  chroot "$root" env DEBIAN_FRONTEND=noninteractive sh -c "$line" >"$out/install.log" 2>&1

  as_user second "./build.sh $command"
  if [[ $(cat "$out/second.status") != 0 ]]; then
    echo "FAIL: ./build.sh $command after that line; the end of its output:" >&2
    tail -n 40 "$out/second.out" "$out/second.err" >&2
    return 1
  fi
  echo "./build.sh $command after that line:"
  grep -E 'tests passed|package check|^packed' "$out/second.out"
  [[ $command == test ]] || return 0

  as_user run ./build.sh run
  if ! grep -q 'there is no display' "$out/run.err" || [[ ! -x $root$home/lunt/build-run/src/ui/lunt ]]; then
    echo "FAIL: ./build.sh run did not build the window program:" >&2
    tail -n 20 "$out/run.err" >&2
    return 1
  fi
  echo "./build.sh run: built, no display to start it on"
}

if [[ ${1:-} == --in-chroot ]]; then
  command=$4
  in_chroot "$2" "$3"
  exit
fi
command=${1:-test}
[[ $command == test || $command == windows ]] || {
  echo "usage: scripts/fresh_machine.sh [test|windows]" >&2
  exit 2
}

[[ $(id -u) -eq 0 ]] || { echo "scripts/fresh_machine.sh needs root (for the chroot)" >&2; exit 1; }
out=$PWD/build-fresh-$command
rm -rf "$out"
source scripts/package_lib.sh
copy_source_tree "$out/src"
echo "a fresh $suite in a chroot (log: $out/chroot.log)"
mmdebstrap --variant=minbase \
  --customize-hook="$PWD/scripts/fresh_machine.sh --in-chroot \"\$1\" $out $command" \
  "$suite" /dev/null "deb http://deb.debian.org/debian $suite main" \
  "deb http://deb.debian.org/debian $suite-updates main" \
  "deb http://deb.debian.org/debian-security $suite-security main" >"$out/chroot.log" 2>&1 || {
  echo "the fresh-machine check failed; the end of $out/chroot.log:" >&2
  tail -30 "$out/chroot.log" >&2
  exit 1
}
grep -E '^(named|\./build\.sh|[0-9]+% tests|package check|packed)' "$out/chroot.log"
