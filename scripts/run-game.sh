#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it on the shipped sample data.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" release drask
cd "$root/build/release/bin"
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1280x720x24 -noreset" ./drask "$@"
fi
exec ./drask "$@"
