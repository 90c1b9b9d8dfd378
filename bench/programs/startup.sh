#!/usr/bin/env bash
# Cold start of QuilVideo to its first shown station window, against a bare Qt
# Widgets program showing one window, both under the same platform plugin in
# the same run: a real X server (Xvfb with openbox) when available, else offscreen.
# Each QuilVideo run starts from an empty HOME on a private session bus.
# Aim: under 1 s, and under 2x the bare program.
set -euo pipefail
build=${1:-build/bench}
app=$build/App/QuilVideo
bare=$build/programs/BareWindowProgram
[ -x "$app" ] && [ -x "$bare" ] || { echo "startup: build QuilVideo and BareWindowProgram first"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/measure.sh" <<SCRIPT
set -euo pipefail
if [ "\${QT_QPA_PLATFORM}" = xcb ]; then openbox >/dev/null 2>&1 & sleep 0.5; fi
hyperfine --warmup 2 --runs 15 --export-json "$work/result.json" \\
  --prepare 'rm -rf "$work/home" && mkdir -p "$work/home"' \\
  -n bare "$bare" \\
  -n QuilVideo "env HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share XDG_STATE_HOME=$work/home/.local/state XDG_CACHE_HOME=$work/home/.cache QUIL_SHARED_FOLDER=$work/home/Shared $app -debugQuitAfterFirstStationShown YES"
SCRIPT

if command -v xvfb-run >/dev/null && command -v openbox >/dev/null; then
  platform="xcb (Xvfb + openbox)"
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash "$work/measure.sh" >/dev/null
else
  platform="offscreen"
  QT_QPA_PLATFORM=offscreen dbus-run-session -- bash "$work/measure.sh" >/dev/null
fi

python3 - "$work/result.json" "$platform" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
bare, app = results["bare"]["mean"], results["QuilVideo"]["mean"]
ratio = app / bare
print(f"platform: {sys.argv[2]}")
print(f"bare Qt Widgets window: {bare*1000:7.1f} ms")
print(f"QuilVideo first station window: {app*1000:7.1f} ms  (ratio {ratio:.2f}x)")
print(f"aim: under 1000 ms and under 2.00x -> {'met' if app < 1.0 and ratio < 2.0 else 'NOT met'}")
PY
