#!/usr/bin/env bash
# Benchmark, not a test (CI does not run it): runs each verification run of the test suite once
# and shows where its time goes. Per scenario row (the run's start and each step of a scenario
# without rows count as rows too) and in total: seconds in the engine's written waits, in page
# loads, in page readings, in pauses and in everything else, from the program's own profile
# (VELK_PERFIL, see src/comum/perfil.hpp).
#   scripts/perfil-cenarios.sh [build folder] [run name...]
# Run names: integracao, integracao-recompra, integracao-perturbacoes, integracao-familia,
# status, survival, abas, filtros, janelas, abertura. PERFIL_PASSOS=N also lists the N steps with the most
# time in everything else. Prefix the command with "taskset -c 0,1" to measure on two cores.
set -euo pipefail
raiz="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$raiz/build-testes}"
shift || true
programa="$build/src/corvane-automation"
[[ -x "$programa" ]] || { echo "sem $programa: construa antes (ninja -C $build)" >&2; exit 1; }

declare -A argumentos=(
  [integracao]="--cenario=integracao"
  [integracao-recompra]="--cenario=integracao --teste-recompra"
  [integracao-perturbacoes]="--cenario=integracao --teste-recompra --teste-interrupcoes --teste-expiracao --teste-falha-temporaria"
  [integracao-familia]="--cenario=integracao --teste-recompra --teste-interrupcoes --teste-expiracao --teste-falha-temporaria --teste-familia"
  [status]="--cenario=status"
  [survival]="--cenario=survival"
  [abas]="--cenario=abas"
  [filtros]="--cenario=filtros"
  [janelas]="--cenario=janelas"
  [abertura]="--cenario=abertura"
)
ordem=(integracao integracao-recompra integracao-perturbacoes integracao-familia status survival abas filtros janelas
  abertura)
if (($#)); then ordem=("$@"); fi

# The runs, inside the X server: a private home each, as the tests give them.
if [[ "${PERFIL_DENTRO:-}" == 1 ]]; then
  for nome in "${ordem[@]}"; do
    casa="$(mktemp -d)"
    inicio=$(date +%s%N)
    # shellcheck disable=SC2086
    env -i PATH="$PATH" DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" NO_AT_BRIDGE=1 HOME="$casa" XDG_RUNTIME_DIR="$casa/run" \
      XDG_CONFIG_HOME="$casa/config" XDG_DATA_HOME="$casa/data" VELK_PERFIL=1 \
      "$programa" --teste-local ${argumentos[$nome]} >"$PERFIL_SAIDA/$nome.out" 2>"$PERFIL_SAIDA/$nome.err" &&
      estado=0 || estado=$?
    fim=$(date +%s%N)
    echo "$nome $estado $(((fim - inicio) / 1000000))" >>"$PERFIL_SAIDA/resumo"
    rm -rf "$casa"
  done
  exit 0
fi

# Each profile line gives the step that just ended: a row of the scenario, or a tab message,
# which belongs to the row under way.
read -r -d '' tabela <<'AWK' || true
$1 == "perfil" {
  if ($8 ~ /^linha /) linha = substr($8, 7)
  if (!(linha in vistas)) { vistas[linha] = 1; ordem[++n] = linha }
  for (i = 3; i <= 7; i++) { soma[linha, i] += $i; total[i] += $i }
  if ($8 !~ /^linha /) resto[linha " / " $8] += $7
}
BEGIN { linha = "partida" }
END {
  printf "%-50s %8s %8s %8s %8s %8s\n", "linha", "esperas", "cargas", "leituras", "pausas", "resto"
  for (k = 1; k <= n; k++) {
    l = ordem[k]
    printf "%-50.50s", l
    for (i = 3; i <= 7; i++) printf " %8.2f", soma[l, i] / 1000
    printf "\n"
  }
  printf "%-50s", "TOTAL"
  for (i = 3; i <= 7; i++) printf " %8.2f", total[i] / 1000
  printf "\n"
  if (passos > 0) {
    m = 0
    for (p in resto) chaves[++m] = p
    for (a = 1; a <= m; a++) for (b = a + 1; b <= m; b++)
      if (resto[chaves[b]] > resto[chaves[a]]) { t = chaves[a]; chaves[a] = chaves[b]; chaves[b] = t }
    for (a = 1; a <= m && a <= passos; a++) printf "  resto %6.2f  %.120s\n", resto[chaves[a]] / 1000, chaves[a]
  }
}
AWK

saida="$(mktemp -d)"
trap 'rm -rf "$saida"' EXIT
PERFIL_DENTRO=1 PERFIL_SAIDA="$saida" xvfb-run -a -s "-screen 0 1920x1200x24" \
  "$raiz/scripts/com_gerenciador.sh" "$0" "$build" "${ordem[@]}"

while read -r nome estado ms; do
  printf '\n== %s: %d.%02d s, %s\n' "$nome" $((ms / 1000)) $((ms % 1000 / 10)) \
    "$([[ $estado == 0 ]] && echo aprovado || echo "REPROVADO ($estado)")"
  awk -F'\t' -v passos="${PERFIL_PASSOS:-0}" "$tabela" "$saida/$nome.err"
  if [[ $estado != 0 ]]; then tail -c 800 "$saida/$nome.out"; echo; fi
done <"$saida/resumo"
