#!/usr/bin/env bash
# Measures the agent on a headless GNOME compositor of its own (mutter 43
# with PipeWire on a session bus of its own, as user 65534 when run as
# root): typing 200 mixed characters into a GTK text view, checked for
# exactness, and the time of one pointer move, each beside the pauses that
# the command itself takes (its floor).
#
#   bench/gnome_bench.sh [AGENT] [PROBE] [MOVES]
set -euo pipefail
export LC_ALL=C.UTF-8
agent=$(realpath "${1:-build/inputagent}")
probe=$(realpath "${2:-build/gtk_text_probe}")
moves=${3:-500}
for tool in mutter pipewire dbus-daemon gdbus; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done

work=$(mktemp -d /tmp/inputagent-gnome-bench-XXXXXX)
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

runtime="$work/runtime"
mkdir -m 0700 "$runtime"
chmod 0755 "$work"
as=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$runtime"
  as=(setpriv --reuid=65534 --regid=65534 --clear-groups --pdeathsig KILL --)
fi
socket="inputagent-gnome-bench-$$"
session=(env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime"
  DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus" WAYLAND_DISPLAY="$socket"
  LC_ALL=C.UTF-8)
"${session[@]}" "${as[@]}" dbus-daemon --session \
  --address="unix:path=$runtime/bus" --nofork --nopidfile >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 400); do [ -e "$runtime/bus" ] && break; sleep 0.05; done
"${session[@]}" "${as[@]}" pipewire >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 400); do [ -e "$runtime/pipewire-0" ] && break; sleep 0.05; done
"${session[@]}" "${as[@]}" mutter --headless --wayland --no-x11 \
  --virtual-monitor 1280x800 --wayland-display "$socket" >/dev/null 2>&1 &
pids+=($!)
"${session[@]}" "${as[@]}" gdbus wait --session --timeout 60 \
  org.gnome.Mutter.RemoteDesktop

now() { date +%s.%N; }
ms() { awk "BEGIN { printf \"%.1f\", ($2 - $1) * 1000 }"; }

# The agent comes first: its session gives the seat a keyboard.
coproc AGENT { exec "${session[@]}" "${as[@]}" "$agent"; }
pids+=("$AGENT_PID")
ask() {
  printf '%s\n' "$1" >&"${AGENT[1]}"
  IFS= read -t 60 -r reply <&"${AGENT[0]}" ||
    { echo "no reply to $1" >&2; exit 1; }
}
ask '{"cmd":"trusted"}'
[ "$reply" = '{"ok":true}' ] || { echo "agent not trusted: $reply" >&2; exit 1; }

coproc PROBE { exec "${session[@]}" GDK_BACKEND=wayland NO_AT_BRIDGE=1 \
  "${as[@]}" "$probe" gnome-bench; }
pids+=("$PROBE_PID")
while :; do
  IFS= read -t 60 -r line <&"${PROBE[0]}" ||
    { echo "the probe window did not get the focus" >&2; exit 1; }
  [ "$line" = "focus in" ] && break
done

# 200 characters: ASCII, accents, Greek, Cyrillic, CJK, an emoji, a
# combining mark, tab and new line.
text=""
while [ ${#text} -lt 200 ]; do
  text+=$'Grüße, café! Ωμέγα привет 漢字 😀 e\u0301\tok\n'
done
text=${text:0:200}
json=$(printf '%s' "$text" | python3 -c 'import json,sys; print(json.dumps(sys.stdin.read()))')
units=$(printf '%s' "$text" | python3 -c 'import sys; print(len(sys.stdin.read().encode("utf-16-le")) // 2)')
floor=$(awk "BEGIN { printf \"%.1f\", int(($units + 15) / 16) * 12 }")
t0=$(now); ask "{\"cmd\":\"type\",\"text\":$json}"; t1=$(now)
# As the probe writes it: control characters as \u escapes.
expected=$(printf '%s' "$text" | python3 -c 'import sys
t = sys.stdin.read()
print("text \"" + "".join("\\u%04x" % ord(c) if ord(c) < 32 else "\\" + c if c in "\"\\" else c for c in t) + "\"")')
got=""
for _ in $(seq 100); do
  printf 'text\n' >&"${PROBE[1]}"
  while IFS= read -t 60 -r line <&"${PROBE[0]}"; do
    case "$line" in text*) got=$line; break ;; esac
  done
  [ "$got" = "$expected" ] && break
  sleep 0.1
done
[ "$got" = "$expected" ] && exact=exact || exact="NOT exact"
printf 'typing, 200 characters (%d UTF-16 units): %s ms (%s), pause floor %s ms\n' \
  "$units" "$(ms "$t0" "$t1")" "$exact" "$floor"

# Pointer moves, each answered once mutter has handled it.
t0=$(now)
for i in $(seq "$moves"); do
  ask "{\"cmd\":\"move\",\"x\":$(( (i * 37) % 1200 )),\"y\":$(( (i * 53) % 760 ))}"
done
t1=$(now)
printf 'moves, %d: %s ms per move, pause floor 0 ms\n' "$moves" \
  "$(awk "BEGIN { printf \"%.3f\", ($t1 - $t0) * 1000 / $moves }")"
