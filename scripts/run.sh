#!/usr/bin/env bash
# Sets up, builds and starts the program. Arguments are passed to it.
set -euo pipefail
raiz="$(cd "$(dirname "$0")/.." && pwd)"
bash "$raiz/scripts/setup.sh"
cmake -S "$raiz" -B "$raiz/build" -G Ninja -DVELK_TESTES=OFF >/dev/null
cmake --build "$raiz/build" --target corvane-automation
exec "$raiz/build/src/corvane-automation" "$@"
