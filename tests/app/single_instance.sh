#!/usr/bin/env bash
# talmo runs once per user. A second start with a callto: link hands the
# number to the running instance and ends at once; one with an SMS hands the
# SMS over; one without anything to hand over tells the running instance and
# ends unless that instance ends within 18 s, and then starts in its place;
# -multistart runs beside it. Ten starts at once leave exactly one running.
# A trace file grown beyond 250 MB is deleted at the start.
#   usage: single_instance.sh <path of talmo>
set -uo pipefail
talmo=$1
root=$(mktemp -d /tmp/talmo-single-XXXXXX)
source "$(dirname "$0")/script_support.sh"

fresh() {
  home=$(mktemp -d "$root/home-XXXXXX")
  export TALMO_HOME=$home
  log="$home/.local/state/talmo/talmo[0].log"
}

# ---- A lone instance starts and stops; a trace file grown beyond 250 MB goes.
fresh
mkdir -p "$home/.local/state/talmo"
truncate -s 262144001 "$home/.local/state/talmo/talmo[3].trc"
"$talmo" -n:3 -runfor:0 >"$home/lone.out" || fail "lone instance exit status $?"
[ "$(stat -c %s "$home/.local/state/talmo/talmo[3].trc" 2>/dev/null || echo 0)" -lt 262144000 ] ||
  fail "the oversized trace file stayed"
grep -qF "Shell - deleted the trace file" "$home/.local/state/talmo/talmo[3].log" || fail "the deletion was not logged"
grep -qF "talmo[3]: framework started" "$home/lone.out" || fail "lone instance did not start"
grep -qF "talmo[3]: framework stopped" "$home/lone.out" || fail "lone instance did not stop"
grep -qF "talmo - Framework started" "$home/.local/state/talmo/talmo[3].log" || fail "lone instance logged no start"
echo "lone instance: ok"

# ---- A runs; B with a callto: link exits and A receives the number.
fresh
"$talmo" -runfor:600000 >"$home/a.out" 2>&1 &
a=$!; pids+=("$a")
wait_for "$home/a.out" "talmo[0]: framework started"
# The hand-over window's thread ends while the window has nothing to do: the
# link below finds it parked and brings a thread back.
handover_thread() { grep -qxF "Shell hand-over" /proc/"$a"/task/*/comm 2>/dev/null; }
for _ in $(seq 600); do
  handover_thread || break
  sleep 0.1
done
handover_thread && fail "the hand-over window's thread stayed while it had nothing to do"
timeout 60 "$talmo" 'callto://+4930123/' >"$home/b.out" 2>&1 || fail "the link start: exit status $?"
grep -qF "handed over to the running instance" "$home/b.out" || fail "the link start did not hand over"
grep -qF "starting" "$home/b.out" && fail "the link start started"
wait_for "$home/a.out" "handed over: a call to +4930123 (second start) waits for the user's confirmation"
wait_for "$log" "Shell - handed over: a call to +4930123"
# The switch forms, and an SMS.
timeout 60 "$talmo" /CALL=555 >"$home/c.out" 2>&1 || fail "-call start: exit status $?"
# The first number's question is still open: later numbers go into the number entry.
wait_for "$home/a.out" "handed over: 555 into the number entry"
timeout 60 "$talmo" -sms:+44 '-smstext:"hello there"' >"$home/s.out" 2>&1 || fail "the SMS start: exit status $?"
wait_for "$home/a.out" "handed over: an SMS of 11 characters to +44 waits for the user's confirmation"
# A link start takes the link alone: the switch riding along does nothing.
timeout 60 "$talmo" 'callto:+18' -multistart >"$home/m.out" 2>&1 || fail "link with -multistart: exit status $?"
grep -qF "handed over to the running instance" "$home/m.out" || fail "the link with -multistart did not hand over"
wait_for "$home/a.out" "handed over: +18 into the number entry"
echo "hand-over: ok"

# ---- The stop signals, the second-start FIFO and the link from the user's
# other programs wait on one thread, the descriptor watch: no thread of its
# own waits for the signals (sigwait is system call 128).
watchers=0
for task in /proc/"$a"/task/*; do
  [ "$(cat "$task/comm" 2>/dev/null)" = "DescriptorWatch" ] && watchers=$((watchers + 1))
  read -r call _ <"$task/syscall" 2>/dev/null && [ "$call" = 128 ] && fail "a thread of A waits in sigwait"
done
[ "$watchers" -eq 1 ] || fail "A has $watchers descriptor watch threads"
echo "one watch thread: ok"

# ---- Only a phone number is handed over. A link with a forged log line and
# terminal escapes is refused in one line, shown escaped, and nothing of it
# reaches the running instance; a separator inside a number is escaped in the
# running instance's output and log.
forged=$'callto:+4930123\r\n2026-12-18 10:00:00 [000001] talmo - forged\e[2J'
timeout 60 "$talmo" "$forged" >"$home/f.out" 2>&1
status=$?
[ "$status" -eq 2 ] || fail "the forged link: exit status $status"
[ "$(wc -l <"$home/f.out")" -eq 1 ] || fail "the forged link did not say exactly one line"
grep -qF 'is not a phone number; refused' "$home/f.out" || fail "the forged link was not refused"
grep -qF '+4930123\r\n2026-12-18 10:00:00 [000001] talmo - forged\x1B[2J' "$home/f.out" ||
  fail "the refused link was not shown escaped"
grep -q $'[\r\e]' "$home/f.out" && fail "a control character of the link reached the terminal"
timeout 60 "$talmo" -sms:someone -smstext:hi >"$home/g.out" 2>&1
[ $? -eq 2 ] || fail "an SMS to no number was not refused"
grep -qF '"someone" is not a phone number; refused' "$home/g.out" || fail "the SMS to no number said no refusal"
timeout 60 "$talmo" $'callto:+49\t30123' >"$home/t.out" 2>&1 || fail "the number with a tab: exit status $?"
wait_for "$home/a.out" 'handed over: +49\t30123 into the number entry'
wait_for "$log" 'Shell - handed over: +49\t30123 into the number entry'
grep -qF "forged" "$home/a.out" "$log" && fail "the forged link reached the running instance"
grep -qF "someone" "$home/a.out" "$log" && fail "the SMS to no number reached the running instance"
echo "refused hand-over: ok"

# ---- -multistart runs beside A.
"$talmo" -multistart -n:8 -runfor:0 >"$home/multi.out" 2>&1 || fail "multistart exit status $?"
grep -qF "talmo[8]: framework started" "$home/multi.out" || fail "-multistart did not run beside the running instance"
echo "multistart: ok"

# ---- A plain second start tells A, waits, and starts once A has ended.
"$talmo" /n:7 -runfor:0 >"$home/second.out" 2>&1 &
second=$!; pids+=("$second")
wait_for "$home/second.out" "another instance is running"
wait_for "$home/a.out" "the program was started again"
sleep 0.5
grep -qF "framework started" "$home/second.out" && fail "the second start ran while A ran"
kill -TERM "$a"
wait "$a" || fail "A exit status $?"
wait "$second" || fail "second start exit status $?"
grep -qF "talmo[0]: framework stopped" "$home/a.out" || fail "A did not shut down"
grep -qF "another instance was running; started after it ended" "$home/second.out" ||
  fail "the second start did not say it waited"
grep -qF "talmo[7]: framework stopped" "$home/second.out" || fail "the second start did not shut down"
echo "second start after the first: ok"

# ---- Ten starts at once leave exactly one running; the others end within
# the 18 s they wait.
fresh
starters=()
for i in $(seq 10); do
  "$talmo" -runfor:600000 >"$home/ten-$i.out" 2>&1 &
  starters+=($!); pids+=($!)
done
for _ in $(seq 1200); do
  alive=0
  for p in "${starters[@]}"; do kill -0 "$p" 2>/dev/null && alive=$((alive + 1)); done
  [ "$alive" -le 1 ] && break
  sleep 0.1
done
[ "$alive" -eq 1 ] || fail "$alive of ten starts are running"
sleep 1
alive=0
for p in "${starters[@]}"; do kill -0 "$p" 2>/dev/null && { alive=$((alive + 1)); survivor=$p; }; done
[ "$alive" -eq 1 ] || fail "$alive of ten starts are running"
[ "$(grep -lF "framework started" "$home"/ten-*.out | wc -l)" -eq 1 ] || fail "not exactly one start ran"
[ "$(grep -lF "the running instance did not end; not started" "$home"/ten-*.out | wc -l)" -eq 9 ] ||
  fail "not nine starts ended"
kill -TERM "$survivor"
wait "$survivor" || fail "the survivor's exit status $?"
echo "ten at once: ok"
