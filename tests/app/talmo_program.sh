#!/usr/bin/env bash
# talmo as a user runs it, with the registry tools of talmo-tool:
# the configuration store on the registry, values set before the start, the
# AES key from the parameters file, stop requests (also while it waits for
# another instance), -runfor across SIGSTOP/SIGCONT, a closed stdout, a log
# that cannot be written, bad -n: arguments, start failures and a display
# that goes away.
#   usage: talmo_program.sh <path of talmo> <path of talmo-tool>
set -uo pipefail
talmo=$1
tool=$2
root=$(mktemp -d /tmp/talmo-program-XXXXXX)
source "$(dirname "$0")/script_support.sh"

# A fresh TALMO_HOME for each case.
fresh() {
  home=$(mktemp -d "$root/home-XXXXXX")
  export TALMO_HOME=$home
  state="$home/.local/state/talmo"
  config="$home/.config/talmo"
}

# ---- The configuration store on the registry; a value set before the start.
fresh
"$tool" config set 'Storage\Log\local' directory --text "$home/mylogs" || fail "config set: $?"
"$talmo" -runfor:0 >"$home/run.out" 2>"$home/run.err" || fail "talmo exit status $?"
grep -qF "configuration: the registry ($config/user.registry" "$home/run.out" ||
  fail "stdout does not name the registry store"
grep -qF "Configuration - loaded 1 values from the registry ($config/user.registry" "$state/talmo[0].log" ||
  fail "the log does not say which store was loaded from where"
grep -qF "talmo - Framework started" "$home/mylogs/talmo[0].log" ||
  fail "the log directory set in the registry before the start was not used"
echo "registry store: ok"

# ---- The AES key and vector from the parameters file.
fresh
echo "first secret" | "$tool" config set creds pw --encrypted || fail "encrypted set under the built-in key"
[ "$("$tool" config get creds pw)" = "(encrypted)" ] || fail "get shows an encrypted value"
[ "$("$tool" config get creds pw --decrypt)" = "first secret" ] || fail "decrypt under the built-in key"
printf 'aeskey=0123456789abcdef0123456789abcdef\naesiv=fedcba9876543210\n' >"$config/parameters"
chmod 600 "$config/parameters"
"$tool" config get creds pw --decrypt >"$home/old.out" 2>"$home/old.err" &&
  fail "a value written under the old key decrypted under the new one"
grep -qF 'cannot be decrypted with the configured key' "$home/old.err" || fail "no clear error for the old value"
echo "second secret" | "$tool" config set creds pw2 --encrypted || fail "encrypted set under the new key"
[ "$("$tool" config get creds pw2 --decrypt)" = "second secret" ] || fail "decrypt under the new key"
mv "$config/parameters" "$config/parameters.new"
[ "$("$tool" config get creds pw --decrypt)" = "first secret" ] || fail "the old value under the old key"
"$tool" config get creds pw2 --decrypt >/dev/null 2>&1 && fail "the new value decrypted under the old key"
# A key of the wrong length and a file that others can read are refused.
printf 'aeskey=too-short\n' >"$config/parameters"
chmod 600 "$config/parameters"
"$talmo" -runfor:0 >"$home/short.out" 2>"$home/short.err" && fail "talmo started with a short aeskey"
grep -qF '"aeskey" must be 32 characters long' "$home/short.err" || fail "no clear error for a short aeskey"
grep -qF 'too-short' "$home/short.err" "$home/short.out" && fail "the key was shown"
mv "$config/parameters.new" "$config/parameters"
chmod 644 "$config/parameters"
"$talmo" -runfor:0 >"$home/open.out" 2>"$home/open.err" && fail "talmo read a parameters file others can read"
grep -qF "$config/parameters: mode 0644" "$home/open.err" || fail "no clear error for a readable parameters file"
echo "aes key: ok"

# ---- A start that waits for the running instance ends on SIGTERM or SIGINT without starting.
for signal in TERM INT; do
  fresh
  "$talmo" -n:5 -runfor:600000 >"$home/first.out" 2>&1 &
  first=$!; pids+=("$first")
  wait_for "$home/first.out" "talmo[5]: framework started"
  "$talmo" -n:5 >"$home/second.out" 2>&1 &
  second=$!; pids+=("$second")
  wait_for "$home/second.out" "another instance is running"
  kill -"$signal" "$second"
  for _ in $(seq 300); do kill -0 "$second" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$second" 2>/dev/null && fail "SIG$signal did not end the wait"
  wait "$second"; status=$?
  [ "$status" -eq 0 ] || fail "the waiting instance ended with $status on SIG$signal"
  grep -qF "framework started" "$home/second.out" && fail "the waiting instance started after SIG$signal"
  grep -qF "not started" "$home/second.out" || fail "the waiting instance did not say it stopped"
  kill -TERM "$first"; wait "$first" || fail "first instance exit status $?"
done
echo "stop while waiting: ok"

# ---- SIGHUP stops as cleanly as SIGTERM.
fresh
"$talmo" -runfor:600000 >"$home/hup.out" 2>&1 &
pid=$!; pids+=("$pid")
wait_for "$home/hup.out" "framework started"
kill -HUP "$pid"
wait "$pid" || fail "SIGHUP: exit status $?"
grep -qF "framework stopped" "$home/hup.out" || fail "SIGHUP did not shut the framework down"
grep -qF "talmo - Stop requested (Hangup)" "$state/talmo[0].log" || fail "the stop request was not logged"
grep -qF "talmo - Shutting the framework down" "$state/talmo[0].log" || fail "SIGHUP: no shut-down in the log"
echo "sighup: ok"

# ---- -runfor keeps its deadline across SIGSTOP/SIGCONT.
fresh
"$talmo" -runfor:20000 >"$home/stop.out" 2>&1 &
pid=$!; pids+=("$pid")
wait_for "$home/stop.out" "framework started"
kill -STOP "$pid"
sleep 22
kill -CONT "$pid"
continued=$(date +%s%N)
wait "$pid" || fail "stopped and continued: exit status $?"
ended=$(date +%s%N)
elapsed=$(( (ended - continued) / 1000000 ))
# Its deadline passed while it was stopped: it ends once the rest of its
# start is through (seconds under load), not with most of its 20 s still to
# run after SIGCONT (it was stopped as soon as its framework had started).
[ "$elapsed" -lt 12000 ] || fail "-runfor:20000 stopped 22 s ran $elapsed ms after SIGCONT: the deadline moved"
echo "runfor across SIGSTOP: ok ($elapsed ms)"

# ---- A closed stdout does not end the program before it logs.
fresh
( "$talmo" -runfor:100; echo $? >"$home/status" ) | head -c0
[ "$(cat "$home/status")" = 0 ] || fail "with stdout closed: exit status $(cat "$home/status")"
grep -qF "talmo - Shutting the framework down" "$state/talmo[0].log" || fail "with stdout closed: no shut-down logged"
echo "closed stdout: ok"

# ---- A log that cannot be written is reported on stderr, file and reason.
fresh
mkdir -p "$state/talmo[0].log"
"$talmo" -runfor:0 >"$home/nolog.out" 2>"$home/nolog.err" || fail "unwritable log: exit status $?"
grep -qF "talmo[0]: cannot write the log $state/talmo[0].log: Is a directory" "$home/nolog.err" ||
  fail "no stderr line for the unwritable log"
[ "$(wc -l <"$home/nolog.err")" -eq 1 ] || fail "more than one stderr line for the unwritable log"
echo "unwritable log: ok"

# ---- -n: must be a number; the log records the parsed number.
fresh
for bad in $'-n:1\r\n2026-01-01 00:00:00 forged line' '-n:abc' '-n:' '-n:-1' '-n:2147483648' '-n:99999999999999999999999'; do
  "$talmo" "$bad" -runfor:0 >"$home/bad.out" 2>"$home/bad.err"; status=$?
  [ "$status" -eq 2 ] || fail "\"$bad\" gave exit status $status"
  grep -qF "the instance number of -n: must be a number from 0 to 2147483647" "$home/bad.err" ||
    fail "no clear error for \"$bad\""
done
[ -e "$state" ] && fail "a refused -n: wrote a log"
"$talmo" -n:007 -runfor:0 >"$home/n.out" 2>&1 || fail "-n:007 exit status $?"
grep -qF "instance 7, " "$state/talmo[7].log" || fail "the log does not record the parsed instance number"
"$talmo" -runfor:soon >/dev/null 2>"$home/runfor.err" && fail "-runfor:soon was taken"
grep -qF -- "-runfor: must be a number of milliseconds" "$home/runfor.err" || fail "no clear error for -runfor:soon"
echo "instance numbers: ok"

# ---- Start failures say which path and why.
fresh
mkdir -p "$home/.runtime" "$home/elsewhere"
ln -s "$home/elsewhere" "$home/.runtime/talmo"
"$talmo" -runfor:0 >"$home/fail.out" 2>"$home/fail.err" && fail "started with a runtime folder that is a link"
grep -qF "talmo[0]: cannot start: the runtime folder $home/.runtime/talmo is a symbolic link" \
  "$home/fail.err" || fail "the start failure does not name the path and the reason"
echo "start failures: ok"

# ---- A display that goes away ends the run as a stop request does, cleanly
# (Xlib's own handling would end the process on each display's event thread
# at once, while the program runs on).
if command -v Xvfb >/dev/null; then
  fresh
  Xvfb -displayfd 1 -screen 0 800x600x24 -nolisten tcp -noreset >"$home/xvfb.out" 2>"$home/xvfb.err" &
  xvfb=$!; pids+=("$xvfb")
  wait_for "$home/xvfb.out" ""  # the display number, once the server listens
  display=:$(head -n 1 "$home/xvfb.out")
  DISPLAY=$display "$talmo" -runfor:600000 -donotlogon >"$home/lost.out" 2>"$home/lost.err" &
  pid=$!; pids+=("$pid")
  wait_for "$home/lost.out" "main window shown (on the display)"
  kill -KILL "$xvfb"
  wait "$pid"; status=$?
  [ "$status" -eq 7 ] || fail "the lost display gave exit status $status"
  grep -qF "talmo - Stop requested (the X display was lost), exit code 7" "$state/talmo[0].log" ||
    fail "the lost display was not taken as a stop request"
  grep -qF "Shutdown - Shutdown the user interface..." "$state/talmo[0].log" ||
    fail "the lost display did not end the program through its steps"
  grep -qF "framework stopped" "$home/lost.out" || fail "the lost display did not shut the framework down"
  grep -qF "Sanitizer" "$home/lost.err" && fail "the lost display ended in a sanitizer report"
  echo "lost display: ok"
fi
