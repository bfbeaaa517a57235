#!/usr/bin/env bash
# Prints the time that the downloads carry wherever a tool would write the time of the build
# (zip and tar entries, the files in the setup, the PE header, the .deb), as Debian's reproducible
# builds define SOURCE_DATE_EPOCH: the one set in the environment, else the time of the commit
# checked out, else (the unpacked source archive, without git) the one its maker wrote into
# SOURCE_DATE_EPOCH beside mox/. The same source gives the same time wherever and whenever it is
# built. (Set in the environment, rcc writes it into the programs too.)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  echo "$SOURCE_DATE_EPOCH"
elif [ "$(git -C "$top" rev-parse --show-toplevel 2>/dev/null)" = "$top" ]; then
  git -C "$top" log -1 --format=%ct HEAD
elif [ -f "$top/../SOURCE_DATE_EPOCH" ]; then
  cat "$top/../SOURCE_DATE_EPOCH"
else
  echo "source-date-epoch: $top is no git clone and has no SOURCE_DATE_EPOCH beside it" >&2
  exit 1
fi
