#!/usr/bin/env bash
# Builds with ThreadSanitizer and runs the tests under it: the unit tests, then the view tests
# under one X server with a window manager. GLib's, GTK's and WebKit's internals are suppressed
# (tests/tsan.supp). Slow: not part of scripts/test.sh. Arguments go to ctest (for example
# -R Janelas).
set -euo pipefail
raiz="$(cd "$(dirname "$0")/.." && pwd)"
bash "$raiz/scripts/setup.sh"
build="$raiz/build-tsan"
cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Tsan -DVELK_TESTES=ON -DVELK_VERIFICAR_TRAVAS=ON >/dev/null
cmake --build "$build" -j "$(( $(nproc) > 3 ? 3 : $(nproc) ))"
export TSAN_OPTIONS="suppressions=$raiz/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
cd "$build"
ctest -L unidade -j 2 --output-on-failure --no-tests=ignore "$@"
xvfb-run -a -s "-screen 0 1920x1200x24" "$raiz/scripts/com_gerenciador.sh" \
  ctest -L 'webkit|e2e' -j 2 --output-on-failure --no-tests=ignore "$@"
