#!/usr/bin/env bash
# Idle memory of the running application after many takes, against after one:
# the release QuilVideo starts as a Camera Station on the virtual camera, a
# companion played with gdbus asks for takes over the session bus (customer ID
# with auto-start, then stop), and once each master is saved and the app is
# idle again its resident set is read. Memory a take uses must go back, so
# twenty takes must not keep much more than one.
# Aim: idle memory after 20 takes at most 1.2x that after one.
set -euo pipefail
build=${1:-build/bench}
app=$(realpath "$build/App/QuilVideo" 2>/dev/null || true)
[ -x "$app" ] || { echo "memory-after-takes: build QuilVideo first"; exit 1; }
takes=${MEMORY_BENCH_TAKES:-20}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/measure.sh" <<'SCRIPT'
set -euo pipefail
app=$1; work=$2; takes=$3
home=$work/home
mkdir -p "$home"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_STATE_HOME=$home/.local/state \
  XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$work/run QUIL_SHARED_FOLDER=$home/Shared
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
"$app" -debugVirtualCapture YES -prefStartupMode 1 -prefAutoStartRecording YES >"$work/app.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true' EXIT

post() { # action [customer]
  local info="{'action': <'$1'>}"
  [ $# -gt 1 ] && info="{'action': <'$1'>, 'customerID': <'$2'>}"
  gdbus emit --session --object-path /org/quil/DistributedNotifications \
    --signal org.quil.DistributedNotifications.Posted "QuilNotificationForVideo" "" "$info" >/dev/null
}
masters() { find "$home" -name '*_m[0-9][0-9][0-9].mp4' 2>/dev/null | wc -l; }
waitFor() { # seconds condition...
  local until=$((SECONDS + $1)); shift
  until "$@"; do
    ((SECONDS < until)) || { echo "memory-after-takes: timed out waiting for: $*" >&2; tail -20 "$work/app.log" >&2; exit 1; }
    sleep 0.2
  done
}
listening() { grep -q "Station bus listening" "$work/app.log" 2>/dev/null; }
atLeast() { (( $(masters) >= $1 )); }
rss() { awk '/^VmRSS/ {print $2}' "/proc/$pid/status"; }
idleRss() { # the resident set once it stops moving: the app has gone idle
  local last=0 now
  for _ in $(seq 1 40); do
    sleep 0.5; now=$(rss)
    local moved=$((now - last)); ((moved < 0)) && moved=$((-moved))
    ((moved < 1024)) && { echo "$now"; return; }
    last=$now
  done
  echo "$now"
}

waitFor 60 listening
for take in $(seq 1 "$takes"); do
  post SetCustomerID "M$take"
  sleep 1.5 # the take's length
  post StopRecording
  waitFor 120 atLeast "$take"
  if [ "$take" = 1 ]; then echo "$(idleRss)" >"$work/after1"; fi
done
idleRss >"$work/afterN"
SCRIPT

QT_QPA_PLATFORM=offscreen dbus-run-session -- bash "$work/measure.sh" "$app" "$work" "$takes"
one=$(cat "$work/after1"); many=$(cat "$work/afterN")
python3 - "$one" "$many" "$takes" <<'PY'
import sys
one, many, takes = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
ratio = many / one
print(f"idle after 1 take:   {one/1024:7.1f} MB")
print(f"idle after {takes} takes: {many/1024:7.1f} MB  (ratio {ratio:.2f}x)")
print(f"aim: at most 1.20x -> {'met' if ratio <= 1.2 else 'NOT met'}")
PY
