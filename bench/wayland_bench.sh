#!/usr/bin/env bash
# Measures the agent against wtype on a headless sway of its own: typing a
# 500-character mixed text into a terminal (foot), both checked for
# exactness, and the time of one pointer move.
#
#   bench/wayland_bench.sh [AGENT] [MOVES]
set -euo pipefail
export LC_ALL=C.UTF-8
agent=$(realpath "${1:-build/inputagent}")
moves=${2:-2000}
for tool in sway foot wtype; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done

work=$(mktemp -d /tmp/inputagent-bench-XXXXXX)
pids=()
cleanup() {
  trap - EXIT INT TERM
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# sway refuses to run as root: it runs as the unprivileged user 65534 then.
runtime="$work/runtime"
mkdir -m 0700 "$runtime"
chmod 0755 "$work"
printf '%s\n' 'output HEADLESS-1 resolution 1280x800' 'xwayland disable' \
  'default_border none' >"$runtime/config"
as=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$runtime"
  as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" \
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  "${as[@]}" sway -c "$runtime/config" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 200); do
  compgen -G "$runtime/wayland-[0-9]" >/dev/null && break
  sleep 0.05
done
export XDG_RUNTIME_DIR="$runtime"
WAYLAND_DISPLAY=$(basename "$(compgen -G "$runtime/wayland-[0-9]" | head -n1)")
export WAYLAND_DISPLAY
unset DISPLAY

now() { date +%s.%N; }
seconds() { awk "BEGIN { printf \"%.3f\", $2 - $1 }"; }
ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }

# The agent comes first: its keyboard gives the seat one.
coproc AGENT { exec "$agent"; }
pids+=("$AGENT_PID")
ask() {
  printf '%s\n' "$1" >&"${AGENT[1]}"
  IFS= read -r reply <&"${AGENT[0]}"
}

# Typing into a terminal that writes what it receives to a file.
text=""
while [ ${#text} -lt 500 ]; do
  text+="Grüße, café! ¿Qué tal? Ωμέγα привет 漢字 שלום 😀 (x+y)*2=\$z; "
done
text=${text:0:500}
terminal() {
  rm -f "$1"
  foot --log-level=none sh -c "stty -echo raw; exec cat > $1" &
  pids+=($!)
  for _ in $(seq 100); do [ -e "$1" ] && break; sleep 0.05; done
  sleep 0.3
}
finish() {
  sleep 0.5
  kill "${pids[-1]}"
  wait "${pids[-1]}" 2>/dev/null || true
}
exact() { [ "$(cat "$1")" = "$text" ] && echo exact || echo "NOT exact"; }
json=$(printf '%s' "$text" | sed 's/\\/\\\\/g; s/"/\\"/g')

terminal "$work/agent.txt"
t0=$(now); ask "{\"cmd\":\"type\",\"text\":\"$json\"}"; t1=$(now)
finish
terminal "$work/wtype.txt"
t2=$(now); wtype "$text"; t3=$(now)
finish
a=$(seconds "$t0" "$t1"); w=$(seconds "$t2" "$t3")
printf 'typing, 500 characters:   agent %s s (%s)   wtype %s s (%s)   ratio %s\n' \
  "$a" "$(exact "$work/agent.txt")" "$w" "$(exact "$work/wtype.txt")" \
  "$(ratio "$a" "$w")"

# Pointer moves, each answered after a round trip to the compositor.
for i in $(seq "$moves"); do
  echo "{\"cmd\":\"move\",\"x\":$(( (i * 37) % 1200 )),\"y\":$(( (i * 53) % 760 ))}"
done >"$work/moves.jsonl"
t0=$(now); "$agent" <"$work/moves.jsonl" >"$work/replies"; t1=$(now)
[ "$(grep -c '"ok":true' "$work/replies")" -eq "$moves" ] ||
  { echo "missing replies" >&2; exit 1; }
a=$(seconds "$t0" "$t1")
printf 'moves, %d:   agent %s s   %s us per move\n' "$moves" "$a" \
  "$(awk "BEGIN { printf \"%.1f\", ($t1 - $t0) * 1e6 / $moves }")"
