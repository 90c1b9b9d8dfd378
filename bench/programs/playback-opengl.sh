#!/usr/bin/env bash
# Playback through libmpv's OpenGL renderer needs a real X server for its
# context, which the offscreen run of PlayerBench lacks: the same benchmark
# again under Xvfb (Mesa's llvmpipe here, so the GPU's work is CPU time too).
set -euo pipefail
build=${1:-build/bench}
exe=$build/benchmarks/PlayerBench
[ -x "$exe" ] || { echo "playback-opengl: build PlayerBench first"; exit 1; }
if ! command -v xvfb-run >/dev/null; then
  echo "playback-opengl: no xvfb-run here; skipped"
  exit 0
fi
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
  "$exe" --benchmark_filter=WithOpenGL --benchmark_counters_tabular=true
