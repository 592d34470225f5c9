#!/usr/bin/env bash
# Runs a command on the current X display under a light window manager (openbox), as users run
# the program; the manager is started first and ended afterwards.
set -euo pipefail
: "${DISPLAY:?no X display}"
openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml >/dev/null 2>&1 &
gerenciador=$!
trap 'kill "$gerenciador" 2>/dev/null; wait "$gerenciador" 2>/dev/null || true' EXIT
# Ready once it has announced itself on the root window.
for _ in $(seq 200); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then break; fi
  kill -0 "$gerenciador" 2>/dev/null || { echo "openbox did not start" >&2; exit 1; }
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "openbox did not start" >&2; exit 1; }
"$@"
