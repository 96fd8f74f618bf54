#!/usr/bin/env bash
# exports.sh LIST-DIR LIBRARY...: each library's dynamic symbols (nm -D --defined-only,
# demangled) must be exactly its list LIST-DIR/<libname>.txt, the public API: a symbol the
# library exports beyond it (an internal that lost its hidden visibility, a template instance)
# and one it no longer exports (a public name that lost OLVEX_API) both fail, named.
#
# After a deliberate change of the public API, write the new list with
#   nm -D --defined-only -C LIBRARY | cut -d' ' -f3- | LC_ALL=C sort -u > LIST-DIR/<libname>.txt
set -euo pipefail
lists=$1
shift
status=0
for library in "$@"; do
  name=$(basename "$library")
  name=${name%%.so*}
  expected=$lists/$name.txt
  actual=$(nm -D --defined-only -C "$library" | cut -d' ' -f3- | LC_ALL=C sort -u)
  if [[ -z $actual ]]; then
    echo "FAIL - $name exports nothing (is it a shared library built with the export map?)"
    status=1
    continue
  fi
  extra=$(LC_ALL=C comm -23 <(printf '%s\n' "$actual") <(LC_ALL=C sort -u "$expected"))
  missing=$(LC_ALL=C comm -13 <(printf '%s\n' "$actual") <(LC_ALL=C sort -u "$expected"))
  if [[ -n $extra ]]; then
    status=1
    while IFS= read -r symbol; do echo "FAIL - $name exports $symbol, which is not in its public API ($expected)"; done <<<"$extra"
  fi
  if [[ -n $missing ]]; then
    status=1
    while IFS= read -r symbol; do echo "FAIL - $name does not export $symbol, listed in $expected"; done <<<"$missing"
  fi
  [[ -n $extra || -n $missing ]] || echo "ok - $name exports exactly its public API ($(wc -l <<<"$actual") symbols)"
done
exit $status
