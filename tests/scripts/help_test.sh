#!/usr/bin/env bash
# The README's scripts answer --help with what they do and their options, building nothing:
# the tools a build would run stand here as stubs that leave a mark when called.
set -euo pipefail
repo=$1
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
for tool in cmake ctest apt-get dpkg-query sudo nproc; do
  printf '#!/bin/sh\ntouch "%s/called-%s"\nexit 1\n' "$stubs" "$tool" >"$stubs/$tool"
  chmod +x "$stubs/$tool"
done
status=0
for script in test.sh run.sh; do
  for flag in --help -h; do
    if ! out=$(PATH="$stubs:$PATH" "$repo/scripts/$script" "$flag" 2>&1); then
      echo "$script $flag: exit status not 0"; status=1
    fi
    case "$out" in
      "usage: scripts/$script"*) ;;
      *) echo "$script $flag: no usage line: $out"; status=1 ;;
    esac
    for word in "-h, --help" "passed on to"; do
      case "$out" in *"$word"*) ;; *) echo "$script $flag: does not say \"$word\""; status=1 ;; esac
    done
  done
done
if ls "$stubs"/called-* >/dev/null 2>&1; then
  echo "--help ran a build step: $(cd "$stubs" && ls called-*)"; status=1
fi
exit $status
