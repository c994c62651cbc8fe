#!/usr/bin/env bash
# Fails when a parameterised GoogleTest test shows its parameter as raw memory
# ("GetParam() = 48-byte object <E0-D2 38-31 ...>"): every case type gives a name
# generator or a PrintTo, so that listings and failures say which case is meant.
#
#   readable_parameters.sh TEST_BINARY...
set -uo pipefail
failed=0
for binary in "$@"; do
  if ! list=$("$binary" --gtest_list_tests 2>&1); then
    echo "FAIL: $binary --gtest_list_tests: $list"
    failed=1
    continue
  fi
  raw=$(grep -E 'GetParam\(\) = [0-9]+-byte object' <<<"$list")
  if [ -n "$raw" ]; then
    echo "FAIL: $(basename "$binary") shows parameters as bytes; give the case type a PrintTo:"
    echo "$raw"
    failed=1
  fi
done
[ $failed -eq 0 ] && echo "parameters of $# test programs shown readably"
exit $failed
