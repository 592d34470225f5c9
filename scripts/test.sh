#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests in parallel, then everything that opens a
# view under one X server.
set -euo pipefail
raiz="$(cd "$(dirname "$0")/.." && pwd)"
bash "$raiz/scripts/setup.sh"
build="$raiz/build-testes"
cmake -S "$raiz" -B "$build" -G Ninja -DVELK_WERROR=ON -DVELK_TESTES=ON -DVELK_VERIFICAR_TRAVAS=ON >/dev/null
cmake --build "$build"
jobs=$(nproc)
# The panel scripts' own tests (node:test), fast and without a display.
if compgen -G "$raiz/tests/interface/*.test.mjs" >/dev/null; then
  node --test "$raiz"/tests/interface/*.test.mjs
fi
cd "$build"
ctest -L unidade -j "$jobs" --timeout 120 --output-on-failure --no-tests=ignore
# One X server for every view-opening test, under a window manager as users have one; they
# share it, so they run a few at a time.
xvfb-run -a -s "-screen 0 1920x1200x24" "$raiz/scripts/com_gerenciador.sh" \
  ctest -L 'webkit|e2e' -j "$(( jobs > 4 ? 4 : jobs ))" --timeout 300 --output-on-failure --no-tests=ignore
