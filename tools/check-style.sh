#!/usr/bin/env bash
# The habits of the sources, checked before any build: every C++ file as .clang-format lays it
# out, and every shell script clean under shellcheck (sourced files followed from the script's
# own folder). Lists what differs and fails; `tools/check-style.sh --fix` formats the C++ files.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t cxx < <(git ls-files '*.cpp' '*.h' '*.h.in')
mapfile -t scripts < <(git ls-files '*.sh')

if [ "${1:-}" = --fix ]; then
  clang-format -i "${cxx[@]}"
  exit 0
fi

status=0
unformatted=()
for f in "${cxx[@]}"; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "check-style: ${#unformatted[@]} C++ files differ from .clang-format (tools/check-style.sh --fix):"
  printf '  %s\n' "${unformatted[@]}"
  status=1
fi
if ! shellcheck -x -P SCRIPTDIR "${scripts[@]}"; then
  echo "check-style: shellcheck found the above in the shell scripts"
  status=1
fi
[ $status -ne 0 ] || echo "check-style: ${#cxx[@]} C++ files formatted, ${#scripts[@]} shell scripts clean"
exit $status
