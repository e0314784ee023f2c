#!/bin/bash
# talmo-tool's decoders on input that is no message file: a folder, an
# endless device, a file that is not there. Each ends with one line on
# stderr and exit 1; none blocks, grows or aborts.
#   decode_input.sh TALMO_TOOL
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

check() {  # check WHAT EXPECTED-TEXT COMMAND...
    local what=$1 expected=$2
    shift 2
    timeout 120 "$@" >"$work/out" 2>"$work/err" </dev/null
    local rc=$?
    [ $rc -eq 1 ] || fail "$what: exit $rc (124: no end; 134: abort): $(head -c 300 "$work/err")"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$what: not one line on stderr: $(head -c 300 "$work/err")"
    grep -q -- "$expected" "$work/err" || fail "$what: stderr $(cat "$work/err"), wanted $expected"
}

mkdir "$work/folder"
for command in ie-decode sig-decode envelope-decode; do
    check "$command on a folder" "a folder" "$tool" "$command" "$work/folder"
    check "$command on /dev/zero" "longer than" "$tool" "$command" /dev/zero
    check "$command on a missing file" "cannot open" "$tool" "$command" "$work/missing"
done
# Standard input is read to the same limit.
(timeout 120 "$tool" ie-decode - </dev/zero) >"$work/out" 2>"$work/err"
rc=$?
[ $rc -eq 1 ] || fail "ie-decode on endless standard input: exit $rc"
grep -q "longer than" "$work/err" || fail "ie-decode on endless standard input: $(cat "$work/err")"

if [ $failures -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "decoders refuse what is no message file"
