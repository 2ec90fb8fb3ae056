#!/usr/bin/env bash
# Checks that every C++ file of the tree is formatted as .clang-format says
# (clang-format 14, Debian's clang-format package).  Lists the files that
# are not and exits 1; `clang-format -i FILE` formats one.
# soapcpp2's directives must stay `//gsoap ...` (.clang-format's
# CommentPragmas leaves them so): with a space after the slashes soapcpp2
# reads a plain comment and generates another service.  Any `// gsoap`
# line is reported too.
# Usage: scripts/check-format.sh
set -euo pipefail
cd "$(dirname "$0")/.."

unformatted=()
while IFS= read -r -d '' file; do
  clang-format --style=file --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done < <(git ls-files -z -- '*.cpp' '*.h')
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "check-format: not formatted as .clang-format says (clang-format -i FILE):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
# Directives turned into plain comments (by a formatter or by hand).
if git grep -n -E '^[[:space:]]*//[[:space:]]+gsoap[[:space:]]' -- '*.h' '*.cpp' >&2; then
  echo "check-format: soapcpp2 directives above must read '//gsoap' with no space" >&2
  exit 1
fi
echo "check-format: every C++ file formatted, soapcpp2 directives as soapcpp2 reads them"
