#!/usr/bin/env bash
# Measures the agent on one virtual display: pointer moves against the floor
# (a bare XTest motion and a round trip each, build/x11_move_floor) and
# against xdotool, and typing a 500-character mixed text into a terminal.
#
#   bench/x11_bench.sh [AGENT] [MOVES]
set -euo pipefail
export LC_ALL=C.UTF-8
agent=$(realpath "${1:-build/inputagent}")
moves=${2:-2000}
floor=$(dirname "$agent")/x11_move_floor
[ -x "$floor" ] || { echo "needs $floor (built with the tests)" >&2; exit 2; }
command -v xdotool >/dev/null || { echo "needs xdotool" >&2; exit 2; }

work=$(mktemp -d); [ -n "${KEEP:-}" ] && echo "$work"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
# Xvfb started directly, not through a process substitution, so that the
# clean-up knows it and stops it on every way out.
mkfifo "$work/display"
Xvfb -displayfd 5 -screen 0 1280x800x24 -noreset -nolisten tcp \
  5>"$work/display" 2>/dev/null &
pids+=($!)
read -r number <"$work/display"
export DISPLAY=":$number"

now() { date +%s.%N; }
seconds() { echo "$2 - $1" | bc -l; }

# Pointer moves: the same path as requests and as an xdotool script.
for i in $(seq "$moves"); do
  x=$(( (i * 37) % 1200 )); y=$(( (i * 53) % 760 ))
  echo "{\"cmd\":\"move\",\"x\":$x,\"y\":$y}" >> "$work/moves.jsonl"
  echo "mousemove $x $y" >> "$work/moves.xdo"
  echo "$x $y" >> "$work/moves.points"
done
# The median of five alternating rounds each: the machine is shared.
median() { sort -g | sed -n 3p; }
for _ in 1 2 3 4 5; do
  t0=$(now); "$agent" < "$work/moves.jsonl" > "$work/replies"; t1=$(now)
  [ "$(grep -c '"ok":true' "$work/replies")" -eq "$moves" ] || { echo "missing replies" >&2; exit 1; }
  seconds "$t0" "$t1" >> "$work/agent.times"
  t0=$(now); "$floor" < "$work/moves.points"; t1=$(now)
  seconds "$t0" "$t1" >> "$work/floor.times"
done
a=$(median < "$work/agent.times"); f=$(median < "$work/floor.times")
t2=$(now); xdotool - < "$work/moves.xdo"; t3=$(now)
x=$(seconds "$t2" "$t3")
printf 'moves, %d:   agent %.3f s   floor %.3f s   ratio %.2f   xdotool %.3f s   ratio %.2f\n' \
  "$moves" "$a" "$f" "$(echo "$a / $f" | bc -l)" "$x" "$(echo "$a / $x" | bc -l)"

# Typing into a terminal that writes what it receives to a file.
text=""
while [ ${#text} -lt 500 ]; do
  text+="Grüße, café! ¿Qué tal? Ωμέγα привет 漢字 שלום 😀 (x+y)*2=\$z; "
done
text=${text:0:500}
terminal() {
  rm -f "$1"
  LC_ALL=C.UTF-8 xterm -u8 -geometry 200x40+0+0 -e sh -c "stty -echo raw; exec cat > $1" &
  pids+=($!)
  for _ in $(seq 100); do [ -e "$1" ] && break; sleep 0.05; done
  xdotool mousemove 300 200
  sleep 0.3
}
json=$(printf '%s' "$text" | sed 's/\\/\\\\/g; s/"/\\"/g')

terminal "$work/agent.txt"
coproc AGENT { "$agent"; }
t0=$(now)
echo "{\"cmd\":\"type\",\"text\":\"$json\"}" >&"${AGENT[1]}"; read -r _ <&"${AGENT[0]}"
t1=$(now)
sleep 0.5; kill "${pids[-1]}"; exec {AGENT[1]}>&-
terminal "$work/xdotool.txt"
t2=$(now); xdotool type "$text"; t3=$(now)
sleep 0.5; kill "${pids[-1]}"
exact() { [ "$(cat "$1")" = "$text" ] && echo exact || echo "NOT exact"; }
a=$(seconds "$t0" "$t1"); x=$(seconds "$t2" "$t3")
printf 'typing, 500 characters:   agent %.3f s (%s)   xdotool type %.3f s (%s)   ratio %.2f\n' \
  "$a" "$(exact "$work/agent.txt")" "$x" "$(exact "$work/xdotool.txt")" "$(echo "$a / $x" | bc -l)"
