#!/usr/bin/env bash
# Runs a command on the current X display under a light window manager (openbox), as users run
# the program; the manager is started first and ended afterwards.
set -euo pipefail
: "${DISPLAY:?no X display}"
registro="$(mktemp)"
gerenciador=""
trap '[ -n "$gerenciador" ] && kill "$gerenciador" 2>/dev/null; wait 2>/dev/null || true; rm -f "$registro"' EXIT

# Ready once it has announced itself on the root window; false when it ended first.
anunciado() {
  for _ in $(seq 200); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then return 0; fi
    kill -0 "$gerenciador" 2>/dev/null || return 1
    sleep 0.05
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# On a loaded machine openbox now and then fails to open a display the X server has just
# announced as ready ("Failed to open the display"); a second start opens it.
for tentativa in 1 2 3; do
  openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml >"$registro" 2>&1 &
  gerenciador=$!
  if anunciado; then break; fi
  kill "$gerenciador" 2>/dev/null || true
  wait "$gerenciador" 2>/dev/null || true
  gerenciador=""
  if [ "$tentativa" = 3 ]; then
    echo "openbox did not start: $(tail -n 3 "$registro")" >&2
    exit 1
  fi
  sleep 0.5
done
"$@"
