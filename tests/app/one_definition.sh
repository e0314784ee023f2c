#!/usr/bin/env bash
# Every global symbol is defined in one library only: a symbol that two
# libtalmo_*.a define links or not by the order of the libraries, and the
# program then runs the one the linker happened to take.
#   one_definition.sh <folder with the libtalmo_*.a files>
set -u
dir=${1:?usage: one_definition.sh LIBRARY_FOLDER}
shopt -s nullglob
libs=("$dir"/libtalmo_*.a)
if [ ${#libs[@]} -eq 0 ]; then
  echo "no libtalmo_*.a in $dir" >&2
  exit 1
fi
# The libraries are read side by side, each into a file of its own (lines
# of parallel writers would mix in one pipe), and names are demangled only
# for the report: demangling every symbol took most of the time.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s\0' "${libs[@]}" |
  xargs -0 -P "$(nproc)" -I{} sh -c 'nm --defined-only -g "$1" 2>/dev/null |
    awk -v lib="${1##*/}" "/ [TDBR] / { sub(/^[0-9a-fA-F]* [TDBR] /, \"\"); print \$0 \"\t\" lib }" >"$2/${1##*/}"' \
    sh {} "$work"
dups=$(cat "$work"/* | sort -u |
       awk -F'\t' '{ c[$1]++; l[$1] = l[$1] " " $2 } END { for (s in c) if (c[s] > 1) print s ":" l[s] }' | sort)
if [ -n "$dups" ]; then
  echo "symbols defined in more than one library:"
  printf '%s\n' "$dups" | c++filt | sed 's/^/  /'
  exit 1
fi
echo "${#libs[@]} libraries, every global symbol defined once"
