#!/usr/bin/env bash
# Fails when a file of engine/<folder>/ includes a header of a folder that comes later in the
# subsystem order, or when a source file sits outside the known folders.
# Usage: scripts/check-layering.sh [engine folder]   (default: the repository's engine/)
set -uo pipefail
engine="${1:-$(cd "$(dirname "$0")/.." && pwd)/engine}"
order=(core math containers reflection serialization assets scene render mesh lighting input ui physics audio lua editor app builtin)

declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

status=0
while IFS= read -r -d '' file; do
  rel="${file#"$engine"/}"
  folder="${rel%%/*}"
  if [ "$folder" = "$rel" ] || [ -z "${rank[$folder]+x}" ]; then
    echo "not in a subsystem folder: engine/$rel"
    status=1
    continue
  fi
  while IFS= read -r included; do
    target="${included%%/*}"
    [ "$target" = "$included" ] && continue
    [ -z "${rank[$target]+x}" ] && continue
    if [ "${rank[$target]}" -gt "${rank[$folder]}" ]; then
      echo "engine/$rel includes $included (a later subsystem)"
      status=1
    fi
  done < <(sed -n -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$file")
done < <(find "$engine" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.inl' \) -print0)

[ $status -eq 0 ] && echo "engine/: every include names its own or an earlier subsystem folder"
exit $status
