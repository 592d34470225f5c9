#!/usr/bin/env bash
# Benchmarks, not tests (CI does not run them): what the page bridge costs over a bare
# evaluation of the same text in the same game view, on the mock game page.
set -euo pipefail
raiz="$(cd "$(dirname "$0")/.." && pwd)"
bash "$raiz/scripts/setup.sh"
build="$raiz/build-bench"
cmake -S "$raiz" -B "$build" -G Ninja -DVELK_TESTES=ON >/dev/null
cmake --build "$build" --target ponte_bench
xvfb-run -a -s "-screen 0 1920x1200x24" "$build/ponte_bench"
