#!/usr/bin/env bash
# Checks that C and C++ files follow .clang-format: with file arguments those
# files, without them every tracked .c, .cc, .cpp, .h and .hpp file. Lists
# each file that reformatting would change and exits 1 if there is one.
# With --fix the files are reformatted in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."

format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null; then
  echo "check_format: $format not found (Debian package clang-format)" >&2
  exit 2
fi

fix=0
if [ "${1:-}" = "--fix" ]; then
  fix=1
  shift
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
fi

if [ $fix -eq 1 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -r "$format" -i --style=file
  exit 0
fi

bad=0
for file in "${files[@]}"; do
  if ! "$format" --style=file "$file" | cmp -s - "$file"; then
    echo "not formatted: $file"
    bad=1
  fi
done
if [ $bad -ne 0 ]; then
  echo "check_format: run tools/check_format.sh --fix to reformat" >&2
fi
exit $bad
