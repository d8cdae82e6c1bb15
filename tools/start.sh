#!/usr/bin/env bash
# Starts the program after a build: the window when there is a display, otherwise the
# command-line converter on the bundled example recording.
set -euo pipefail
build="${1:-build}"
if [ -x "$build/app/korvane" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/app/korvane"
fi
if [ -x "$build/cli/edf2wav" ] && [ -f "$build/tools/alpha.edf" ]; then
  "$build/cli/edf2wav" --force -o "$build/alpha.wav" "$build/tools/alpha.edf"
  echo "Converted the example recording $build/tools/alpha.edf to $build/alpha.wav"
  exit 0
fi
echo "KORVANE is built in $build/."
echo "Programs so far: $(cd "$build" && find . -maxdepth 2 -type f -executable ! -name '*.so' | sort | tr '\n' ' ')"
echo "Run every test with: ./run test"
