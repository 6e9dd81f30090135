#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tests of every GoogleTest program say in words what they try: a parameterised test's
# listed parameter ("# GetParam() = ...", which CTest shows beside a failure's name) is no dump
# of an object's bytes and no address of a string.
#   test_names_test.sh PROGRAM...
set -uo pipefail
status=0
for program in "$@"; do
  if ! listing=$("$program" --gtest_list_tests 2>&1); then
    echo "$program: cannot list its tests: $listing" >&2
    status=1
    continue
  fi
  # GoogleTest prints a value it has no printer for as "N-byte object <hex bytes>", and a
  # char pointer as "0x... pointing to".
  dumps=$(grep -E -e '-byte object <' -e 'pointing to' -e '0x[0-9a-f]{6,}' <<<"$listing")
  if [[ -n $dumps ]]; then
    echo "$program lists tests by unreadable parameters:" >&2
    echo "$dumps" >&2
    status=1
  fi
done
exit $status
