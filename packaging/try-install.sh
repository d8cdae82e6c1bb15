#!/usr/bin/env bash
# Installs a build into a temporary prefix and starts the installed window program under a
# virtual X server with a recording on its command line; saves a screenshot.
#   packaging/try-install.sh [BUILD] [RECORDING] [SCREENSHOT.png]
set -euo pipefail
build="${1:-build}"
recording="${2:-$build/tools/alpha.edf}"
shot="${3:-$build/installed-window.png}"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
echo "installed into $prefix:"
(cd "$prefix" && find . -type f | sort | sed 's/^/  /')

xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$1/bin/korvane" "$2" &
  program=$!
  sleep 4
  "$3/app/grab_screen" "$4"
  kill "$program"
  wait "$program" 2>/dev/null || true
' try-install "$prefix" "$recording" "$build" "$shot"
echo "screenshot: $shot"
