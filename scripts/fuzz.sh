#!/usr/bin/env bash
# Runs the fuzz target of the JSON reader and the records of the three JSON files for the given
# number of seconds (default 120).
set -euo pipefail
raiz="$(cd "$(dirname "$0")/.." && pwd)"
segundos="${1:-120}"
build="$raiz/build-fuzz"
# libFuzzer comes with clang; clang 16 is the first whose concepts support suffices for
# libstdc++'s std::expected once the feature macro says so.
if ! command -v clang++-16 >/dev/null || ! dpkg-query -W libclang-rt-16-dev >/dev/null 2>&1; then
  apt-get install -y -q --no-install-recommends clang-16 libclang-rt-16-dev >/dev/null
fi
CC=clang-16 CXX=clang++-16 CXXFLAGS="-Wno-macro-redefined -D__cpp_concepts=202002L" cmake -S "$raiz" -B "$build" -G Ninja -DVELK_FUZZ=ON -DVELK_TESTES=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target leitor_json_fuzz
mkdir -p "$raiz/fuzz-corpus"
cp -n "$raiz"/tests/modelo/golden/*.json "$raiz"/tests/fuzz/sementes/*.json "$raiz/fuzz-corpus/" 2>/dev/null || true
"$build/tests/fuzz/leitor_json_fuzz" -max_total_time="$segundos" -max_len=4096 -timeout=5 "$raiz/fuzz-corpus"
