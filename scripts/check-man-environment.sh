#!/usr/bin/env bash
# Checks that the manual's ENVIRONMENT section names every environment
# variable the program's own code reads (getenv in the sources of the
# program, its tests, benchmarks and fuzzers left out).
#   scripts/check-man-environment.sh
set -euo pipefail
cd "$(dirname "$0")/.."

section=$(sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' packaging/pelmora.1.in)
missing=0
read_by_code=$(grep -rhoP --include='*.cpp' --include='*.h' --exclude='*_test.cpp' \
  --exclude-dir=testing --exclude-dir=bench --exclude-dir=fuzz --exclude-dir='build*' \
  'getenv\("\K[A-Z_][A-Z0-9_]*' . | sort -u)
for variable in $read_by_code; do
  if ! grep -qx "\.B $variable" <<<"$section"; then
    echo "the manual's ENVIRONMENT does not name $variable"
    missing=1
  fi
done
((missing == 0)) && echo "the manual names every variable the code reads: $(echo $read_by_code)"
exit $missing
