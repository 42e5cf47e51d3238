#!/usr/bin/env bash
# Every shared library of the build but the platform's own neither exports platform symbols
# nor holds a strong definition of one (a second copy of per-process state).
set -euo pipefail
build=$1
status=0
count=0
while IFS= read -r lib; do
  case $(basename "$lib") in libpellixplatform.so*) continue ;; esac
  count=$((count + 1))
  # A symbol named in the platform's namespace; a platform type among a function's parameters is fine.
  if nm -DC --defined-only "$lib" | grep -E '^[0-9a-f]* *[A-Za-z] platform::' >/dev/null; then
    echo "$lib exports platform symbols:"; nm -DC --defined-only "$lib" | grep -E '^[0-9a-f]* *[A-Za-z] platform::' | head
    status=1
  fi
  if nm -C --defined-only "$lib" | grep -E ' [TDBR] platform::' >/dev/null; then
    echo "$lib defines platform symbols of its own:"; nm -C --defined-only "$lib" | grep -E ' [TDBR] platform::' | head
    status=1
  fi
done < <(find "$build" -name 'lib*.so' -type f -not -path '*/CMakeFiles/*')
nm -DC --defined-only "$(find "$build" -name 'libpellixplatform.so' | head -1)" | grep ' platform::messageBox' >/dev/null \
  || { echo "the platform library does not export its interface"; status=1; }
echo "checked $count libraries"
exit $status
