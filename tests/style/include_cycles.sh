#!/bin/bash
# No two parts of the core lean on each other: a part is a header and its
# source file (X.h, X.cpp), and the parts' includes must form no loop. A loop
# means neither part can be understood, tested or moved without the other.
set -u
root=${1:?usage: include_cycles.sh <source root>}
cd "$root/core" || exit 1
declare -A known
while read -r header; do
    known[$(basename "$header" .h)]=1
done < <(find . -name '*.h')
edges=$(find . \( -name '*.h' -o -name '*.cpp' \) | sort | while read -r file; do
    part=$(basename "$file"); part=${part%.*}
    sed -n 's/^#include "\([^"]*\)\.h".*/\1/p' "$file" | while read -r used; do
        used=$(basename "$used")
        [ "$used" != "$part" ] && [ -n "${known[$used]:-}" ] && echo "$part $used"
    done
done)
loops=$(printf '%s\n' "$edges" | tsort 2>&1 >/dev/null)
if [ -n "$loops" ]; then
    echo "parts of the core that include each other:"
    echo "$loops"
    exit 1
fi
echo "$(printf '%s\n' "$edges" | wc -l) includes between parts of the core: no loop"
