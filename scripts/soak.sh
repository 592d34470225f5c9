#!/usr/bin/env bash
# A benchmark, not a test (CI does not run it): scripts/soak.sh MINUTES TABS
#
# Builds the program in build-soak with the game's origin on the loopback
# (http://127.0.0.1:PORT, PORT from VELK_SOAK_PORTA, 47231 by default), serves the mock game page
# alone on that port (tests/verificacao/servir_jogo.cpp; the page's switches, such as
# --teste-recompra, from VELK_SOAK_CHAVES), and starts the program on its own Xvfb display under
# openbox with a data folder of its own (APPDATA, HOME and the XDG folders under
# build-soak/soak/) holding TABS open accounts whose missions, duels, Survival and Status are on.
# It opens the mini window with the panel's button, makes it tall enough for every card (the
# display is 1920x3600), starts every account with the cards' buttons (an "Iniciar" is found on a
# capture of the window by its colour, clicked, and the window captured again, until none is
# left), gives the mini back its opening size (340x400) while they play MINUTES minutes, stops
# them the same way ("Parar") and measures 60 s of rest. Each account's "missoes.log" tells whether it runs. Every 30 s it prints a sample; the last line is
#   soak: T tabs, M min, crashes C, host cpu H %, main thread busiest B ms, idle cpu I %, memory growth G MB/h
# where
# - crashes: the program ending before the soak ends it, plus every web process that ended
#   under it (the program writes "o processo da página … terminou" for each);
# - host cpu: the program's process (all its threads) over the playing time, in % of one core,
#   from /proc/PID/stat; the samples also give its main thread alone (/proc/PID/task/PID/stat),
#   the panel's and the mini's web processes;
# - main thread busiest: the program, started with VELK_PULSO_PRINCIPAL=1, ticks every 50 ms at
#   the priority of the work posted to its main thread and writes the longest delay of a tick
#   every 30 s: the longest stretch in which the main loop could not run posted work because
#   something else held it (a paint, a long task, or the thread waiting for a core). The largest
#   value written while the accounts played;
# - idle cpu: the program, the panel's and the mini's web processes together over the 60 s of
#   rest (every run stopped, every account still open), in % of one core, with the game pages' own
#   frame counters apart: the program's threads that carry the pages' animation frames (WebKit's
#   display tick and the pages' messages) are left out. The frames still cost the main thread a
#   little, so this is a bound from above. The line before the last splits the whole rest by
#   process and gives those threads' share;
# - memory growth: the proportional memory (PSS) of the program and all its web and network
#   processes together, least-squares slope over the playing samples after the first, in MB per
#   hour (short runs give a rough figure: the sum moves by tens of MB from one sample to the
#   next). The lines before the last split it by process, and give it again over the samples
#   from the tenth minute on.
# The panel's web process is the program's first web process; the mini's is the one that
# appears when the mini window opens.
#
# VELK_SOAK_PROGRAMA names another build of the program to run (one kept from an earlier commit,
# to compare), with servir_jogo beside it: nothing is built then.
# The machine should be otherwise quiet: every figure is in shares of a core.
set -euo pipefail

raiz="$(cd "$(dirname "$0")/.." && pwd)"
build="$raiz/build-soak"
porta="${VELK_SOAK_PORTA:-47231}"
intervalo=30

if [ "${1:-}" != "--dentro" ]; then
  minutos="${1:?uso: scripts/soak.sh MINUTOS ABAS}"
  abas="${2:?uso: scripts/soak.sh MINUTOS ABAS}"
  [[ "$minutos" =~ ^[1-9][0-9]*$ && "$abas" =~ ^[1-9][0-9]*$ ]] || { echo "uso: scripts/soak.sh MINUTOS ABAS" >&2; exit 2; }
  bash "$raiz/scripts/setup.sh"
  if [ -z "${VELK_SOAK_PROGRAMA:-}" ]; then
  lancador=()
  command -v ccache >/dev/null && lancador=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$raiz" -B "$build" -G Ninja -DVELK_TESTES=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELK_URL_JOGO="http://127.0.0.1:$porta" "${lancador[@]}" >/dev/null
  cmake --build "$build" --target corvane-automation servir_jogo -- -j"${VELK_SOAK_JOBS:-3}"
  fi
  exec xvfb-run -a -s "-screen 0 1920x3600x24" \
    "$raiz/scripts/com_gerenciador.sh" bash "$0" --dentro "$minutos" "$abas"
fi

minutos="$2"
abas="$3"
trabalho="$build/soak"
rm -rf "$trabalho"
mkdir -p "$trabalho"/{appdata,casa,xdg,config,run}
chmod 700 "$trabalho"/*
dados="$trabalho/appdata/Pellucar Velk"
mkdir -p "$dados/perfis"
chmod 700 "$dados" "$dados/perfis"

# ---------------------------------------------------------------------------------------------
# The data folder: TABS open accounts, every mode on but food (the mock page has no food to
# equip at the start), the mock page's account name, no automatic login (the password would need
# the user key of another home).

ids=()
for _ in $(seq "$abas"); do ids+=("$(cat /proc/sys/kernel/random/uuid)"); done
{
  printf '{\n  "ativa": "%s",\n  "abas": [\n' "${ids[0]}"
  for i in "${!ids[@]}"; do
    [ "$i" -gt 0 ] && printf ',\n'
    printf '    {\n      "id": "%s",\n      "nome": "Conta %d",\n      "aberta": true,\n      "legada": false\n    }' "${ids[$i]}" "$((i + 1))"
  done
  printf '\n  ],\n  "painel_solto": false,\n  "largura_painel": 380.0,\n  "zoom_jogo": 1.0,\n  "idioma": "pt"\n}\n'
} >"$dados/abas.json"
for id in "${ids[@]}"; do
  mkdir -p "$dados/perfis/$id"
  chmod 700 "$dados/perfis/$id"
  cat >"$dados/perfis/$id/preferencias.json" <<'EOF'
{
  "opcoes": {
    "cidade": "nova-york",
    "modo": "xp",
    "limiteEnergia": 0.0,
    "recomprar": true,
    "maxRecompras": 10,
    "trabalhar": false,
    "missoes": true,
    "duelos": true,
    "survival": true,
    "maxFalhasSurvival": 100,
    "tipoFalhasSurvival": "consecutivas",
    "retomarSurvival": true,
    "status": true,
    "statusAtributo": "attack",
    "statusMetas": [
      {
        "atributo": "attack",
        "prioridade": 1,
        "quantidade": 0
      },
      {
        "atributo": "endurance",
        "prioridade": 0,
        "quantidade": 0
      },
      {
        "atributo": "luck",
        "prioridade": 0,
        "quantidade": 0
      },
      {
        "atributo": "toughness",
        "prioridade": 0,
        "quantidade": 0
      }
    ],
    "comida": false,
    "comidas": [],
    "maxStatus": 0,
    "alvoDuelo": "",
    "classeDuelo": "",
    "diferencaNivel": 5,
    "dueloAbaixo": true,
    "dueloIgual": true,
    "dueloAcima": true,
    "abaixoMax": 0,
    "acimaMax": 5,
    "nivelMaximo": 0,
    "vantagemMinima": 0,
    "max_ataque": 0,
    "max_resistencia": 0,
    "max_sorte": 0,
    "max_tenacidade": 0
  },
  "conta": {
    "usuario": "conta-ficticia",
    "cifrada": "",
    "automatico": false,
    "formato": ""
  }
}
EOF
done

# ---------------------------------------------------------------------------------------------
# Processes. From here on a failed probe (a window not there yet, a process gone) is an answer,
# not the end of the run.
set +e

servidor_pid=""
programa_pid=""
encerrar() {
  [ -n "$programa_pid" ] && kill "$programa_pid" 2>/dev/null || true
  [ -n "$servidor_pid" ] && kill "$servidor_pid" 2>/dev/null || true
  # The accessibility bus that the toolkit started under the soak's runtime folder outlives it.
  for p in $(ps -e -o pid=,args= | awk -v r="$trabalho/run/" 'index($0, r) {print $1}'); do
    kill "$p" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}
trap encerrar EXIT

programa="${VELK_SOAK_PROGRAMA:-$build/src/corvane-automation}"
servidor="$build/servir_jogo"
[ -n "${VELK_SOAK_PROGRAMA:-}" ] && servidor="$(dirname "$VELK_SOAK_PROGRAMA")/servir_jogo"
# shellcheck disable=SC2086
"$servidor" "$porta" ${VELK_SOAK_CHAVES:-} >"$trabalho/servidor.log" 2>&1 &
servidor_pid=$!
sleep 0.5
kill -0 "$servidor_pid" 2>/dev/null || { cat "$trabalho/servidor.log" >&2; exit 1; }

env APPDATA="$trabalho/appdata" HOME="$trabalho/casa" XDG_DATA_HOME="$trabalho/xdg" \
  XDG_CONFIG_HOME="$trabalho/config" XDG_RUNTIME_DIR="$trabalho/run" VELK_PULSO_PRINCIPAL=1 \
  "$programa" >"$trabalho/programa.out" 2>"$trabalho/programa.err" &
programa_pid=$!

vivo() { kill -0 "$programa_pid" 2>/dev/null; }
falhar() {
  echo "soak: $*" >&2
  tail -n 20 "$trabalho/programa.err" >&2 || true
  exit 1
}

# Every process under the program (web and network processes).
descendentes() {
  ps -e -o pid=,ppid= | awk -v raiz="$1" '{pai[$1] = $2}
    END {do {mudou = 0; for (p in pai) if (!(p in dentro) && (pai[p] == raiz || pai[p] in dentro)) {dentro[p] = 1; mudou = 1}} while (mudou)
         for (p in dentro) print p}'
}
processos_web() {
  for p in $(descendentes "$programa_pid"); do
    # The kernel keeps 15 characters of the name.
    [[ "$(cat /proc/"$p"/comm 2>/dev/null)" == WebKitWebProc* ]] || continue
    echo "$(awk '{print $22}' /proc/"$p"/stat 2>/dev/null) $p"
  done | sort -n | awk '{print $2}'
}
# utime + stime of a process or thread, in clock ticks (0 once it is gone).
tiques() {
  case "$1" in
    /proc//*) echo 0 ;;  # no such process found: never /proc/stat
    *) awk '{print $14 + $15}' "$1" 2>/dev/null || echo 0 ;;
  esac
}
# A process's proportional memory in kB (0 once it is gone).
rss() { awk '/^Pss:/ {print $2}' /proc/"$1"/smaps_rollup 2>/dev/null || echo 0; }
# Proportional memory (PSS: a page shared by n processes counts 1/n in each, so the frame
# buffers that a view and the program share are not counted twice) of the program and
# everything under it, in kB.
# With a time $1, also appends "time pid kind kB" per process to $por_processo, for the split of
# the growth by process at the end.
memoria() {
  local total=0 kb tipo
  for p in "$programa_pid" $(descendentes "$programa_pid"); do
    kb=$(rss "$p")
    total=$((total + ${kb:-0}))
    if [ -n "${1:-}" ]; then
      case "$p:$(cat /proc/"$p"/comm 2>/dev/null)" in
        "$programa_pid":*) tipo=programa ;;
        "$painel_web":*) tipo=painel ;;
        "$mini_web":*) tipo=mini ;;
        *:WebKitNetworkP*) tipo=rede ;;
        *:WebKitWebProc*) tipo=jogo ;;
        *) tipo=outro ;;
      esac
      echo "$1 $p $tipo ${kb:-0}" >>"$por_processo"
    fi
  done
  echo "$total"
}
# The program's threads that WebKit runs for the pages' animation frames: the display's tick
# ("VBlankMonitor") and the messages from the pages ("ReceiveQueue"). At rest these carry the game
# pages' frame counters. One line per such thread: its id and its ticks so far.
quadros_do_webkit() {
  local t
  for t in /proc/"$programa_pid"/task/*; do
    case "$(cat "$t/comm" 2>/dev/null)" in
      VBlankMonitor | ReceiveQueue) echo "${t##*/} $(tiques "$t/stat")" ;;
    esac
  done
}
# The ticks those threads spent between two readings: a thread that ended in between takes its
# ticks away with it (they stay in the program's own total) and one that started counts whole.
ticks_entre() {
  awk 'NR == FNR {antes[$1] = $2; next} {s += $2 - (($1 in antes) ? antes[$1] : 0)} END {print s + 0}' \
    <(echo "$1") <(echo "$2")
}

janela_de() { xdotool search --name "^$1\$" 2>/dev/null | head -n 1; }

# ---------------------------------------------------------------------------------------------
# Start: the main window, the accounts' pages, the mini window

principal=""
for _ in $(seq 120); do
  vivo || falhar "o programa terminou ao abrir"
  principal=$(janela_de "Corvane Automation")
  [ -n "$principal" ] && break
  sleep 0.5
done
[ -n "$principal" ] || falhar "a janela principal não abriu"
# Each account's page loads and is read once before its card can start it.
sleep "${VELK_SOAK_PREPARO:-40}"
vivo || falhar "o programa terminou ao preparar as contas"
painel_web=$(processos_web | head -n 1)
antes=$(processos_web | sort)

mini=""
largura=$(xdotool getwindowgeometry "$principal" | awk -F'[ x]' '/Geometry/ {print $4}')
for _ in $(seq 5); do
  # The panel's mini button is the last one of its top bar, at the window's right edge.
  xdotool mousemove --window "$principal" "$((largura - 24))" 26 click 1
  for _ in $(seq 20); do
    mini=$(janela_de "Corvane Automation · Mini")
    [ -n "$mini" ] && break 2
    sleep 0.5
  done
done
[ -n "$mini" ] || falhar "a janela mini não abriu"
sleep 5
mini_web=$(comm -13 <(echo "$antes") <(processos_web | sort) | head -n 1)
mini_web="${mini_web:-$painel_web}"
# Tall enough for every card: every button can be seen and clicked.
xdotool windowsize "$mini" 900 3500
sleep 3

# The account's run state from its log: "rodando" or "parado".
estado_da_conta() {
  local log="$dados/perfis/$1/missoes.log"
  [ -f "$log" ] || { echo parado; return; }
  if grep -E 'Automação retomada|Automação parada|Parando…' "$log" | tail -n 1 | grep -q 'Automação retomada'; then
    echo rodando
  else
    echo parado
  fi
}

# The centres of the cards' buttons whose face has colour $1 (#FAFAFA "Iniciar", #25191B
# "Parar"), on a capture of the mini window (read at half size: a button is still 200 pixels wide).
botoes() {
  import -window "$mini" "$trabalho/mini.png" 2>/dev/null
  convert "$trabalho/mini.png" -fill black -fuzz 1% +opaque "$1" -fill white -opaque "$1" -colorspace gray \
    -sample 50% -threshold 50% -define connected-components:verbose=true -connected-components 8 null: 2>/dev/null |
    awk '$NF == "gray(255)" && $4 + 0 > 1500 {split($3, c, ","); printf "%d %d\n", c[1] * 2, c[2] * 2}'
}

# Clicks the cards' buttons of colour $2 found on one capture, all at once (before the cards are
# drawn again), and captures again, until every account is in state $1 ("rodando" or "parado").
levar_contas_a() {
  local desejado="$1" cor="$2"
  for _ in $(seq $((abas * 3))); do
    local faltam=0
    for id in "${ids[@]}"; do [ "$(estado_da_conta "$id")" = "$desejado" ] || faltam=$((faltam + 1)); done
    [ "$faltam" -eq 0 ] && return 0
    while read -r x y; do
      xdotool mousemove --window "$mini" "$x" "$y" click 1
    done < <(botoes "$cor")
    sleep 3
  done
  return 1
}

levar_contas_a rodando "#FAFAFA" || echo "soak: nem todas as contas começaram" >&2
# While they play, the mini window has the size it opens with, as a user keeps it.
xdotool windowsize "$mini" 340 400

# ---------------------------------------------------------------------------------------------
# Playing

hz=$(getconf CLK_TCK)
# The program writes its longest main-loop hold every 30 s: playing starts with a new window of
# those, so the starts and clicks above are not counted as play.
pulsos() { grep -c '^velk-pulso:' "$trabalho/programa.err" || true; }
linhas_pulso_inicio=$(pulsos)
for _ in $(seq 70); do [ "$(pulsos)" -gt "$linhas_pulso_inicio" ] && break; sleep 0.5; done
linhas_pulso_inicio=$(pulsos)
inicio=$(date +%s)
fim=$((inicio + minutos * 60))
amostras="$trabalho/amostras.txt"
por_processo="$trabalho/memoria_por_processo.txt"
: >"$amostras"; : >"$por_processo"
h0=$(tiques /proc/"$programa_pid"/stat)
h_ant=$h0; t_ant=$(tiques /proc/"$programa_pid"/task/"$programa_pid"/stat)
p_ant=$(tiques /proc/"$painel_web"/stat); m_ant=$(tiques /proc/"$mini_web"/stat)
rel_ant=$(date +%s.%N)
printf 'soak: %-6s %-9s %-9s %-9s %-9s %-10s %-10s %s\n' "s" "host%" "main%" "painel%" "mini%" "mem MB" "mini MB" "contas rodando"
while [ "$(date +%s)" -lt "$fim" ]; do
  sleep "$intervalo"
  vivo || break
  agora=$(date +%s.%N)
  h=$(tiques /proc/"$programa_pid"/stat); t=$(tiques /proc/"$programa_pid"/task/"$programa_pid"/stat)
  p=$(tiques /proc/"$painel_web"/stat); m=$(tiques /proc/"$mini_web"/stat)
  decorrido=$(awk -v a="$agora" -v b="$inicio" 'BEGIN {printf "%d", a - b}')
  mem=$(memoria "$decorrido")
  rodando=0
  for id in "${ids[@]}"; do [ "$(estado_da_conta "$id")" = rodando ] && rodando=$((rodando + 1)); done
  echo "$decorrido $mem" >>"$amostras"
  awk -v s="$decorrido" -v dt="$(awk -v a="$agora" -v b="$rel_ant" 'BEGIN {print a - b}')" -v hz="$hz" \
    -v h=$((h - h_ant)) -v t=$((t - t_ant)) -v p=$((p - p_ant)) -v m=$((m - m_ant)) \
    -v mem="$mem" -v mm="$(rss "$mini_web")" -v r="$rodando" -v n="$abas" \
    'BEGIN {f = 100 / (dt * hz); printf "soak: %-6d %-9.1f %-9.1f %-9.1f %-9.1f %-10.0f %-10.0f %d/%d\n", s, h * f, t * f, p * f, m * f, mem / 1024, mm / 1024, r, n}'
  h_ant=$h; t_ant=$t; p_ant=$p; m_ant=$m; rel_ant=$agora
done
fim_jogo=$(date +%s.%N)
quedas=0
vivo || quedas=1
host_cpu=$(awk -v d=$((h_ant - h0)) -v dt="$(awk -v a="$fim_jogo" -v b="$inicio" 'BEGIN {print a - b}')" -v hz="$hz" \
  'BEGIN {printf "%.1f", d * 100 / (dt * hz)}')
ocupado=$(grep '^velk-pulso:' "$trabalho/programa.err" | tail -n +"$((linhas_pulso_inicio + 1))" |
  awk '{v = $(NF - 1) + 0; if (v > m) m = v} END {printf "%d", m}')
# Least-squares slope of kB over seconds, in MB per hour.
declive='function declive(n, sx, sy, sxx, sxy) {
  return (n < 2 || n * sxx == sx * sx) ? 0 : (n * sxy - sx * sy) / (n * sxx - sx * sx) * 3600 / 1024 }'
# Slope of all processes together, and one per kind of process (the game pages summed), over
# the playing samples taken at or after $1 s (the first sample never counts).
declives() {
  awk -v desde="$1" "$declive"' NR > 1 && $1 >= desde {n++; sx += $1; sy += $2; sxx += $1 * $1; sxy += $1 * $2}
    END {if (n < 2) {print "n/a"; exit 1} printf "%.1f", declive(n, sx, sy, sxx, sxy)}' "$amostras" || return 0
  echo -n " MB/h, by process "
  awk -v desde="$1" "$declive"'
    NR == FNR {if (FNR == 1) primeiro = $1; next}
    $1 != primeiro && $1 >= desde {soma[$3 " " $1] += $4; tipos[$3]; tempos[$1]}
    END {for (k in tipos) {n = sx = sy = sxx = sxy = 0
           for (t in tempos) {n++; y = soma[k " " t]; sx += t; sy += y; sxx += t * t; sxy += t * y}
           printf "%s %.1f, ", k, declive(n, sx, sy, sxx, sxy)}}' "$amostras" "$por_processo" | sed 's/, $//'
}
desde_o_inicio=$(declives 0)
crescimento=${desde_o_inicio%% *}
echo "soak: memory growth: $desde_o_inicio"
# A game page's heap rises by tens of MB while the engine reads it often (every library call
# evaluates the whole library anew and leaves that code to the page's collector) and falls when
# the collector runs; the first rises come some minutes into play. A growth that lasts shows in
# the slope from the tenth minute on.
echo "soak: memory growth from the 10th minute: $(declives 600)"

# ---------------------------------------------------------------------------------------------
# Rest: every run stopped, every account open

ocioso="n/a"
if [ "$quedas" -eq 0 ]; then
  xdotool windowsize "$mini" 900 3500
  sleep 3
  levar_contas_a parado "#25191B" || echo "soak: nem todas as contas pararam" >&2
  xdotool windowsize "$mini" 340 400
  sleep 10
  h0=$(tiques /proc/"$programa_pid"/stat); q0=$(quadros_do_webkit); p0=$(tiques /proc/"$painel_web"/stat)
  m0=0; [ "$mini_web" != "$painel_web" ] && m0=$(tiques /proc/"$mini_web"/stat)
  r0=$(date +%s.%N)
  sleep 60
  h1=$(tiques /proc/"$programa_pid"/stat); q1=$(quadros_do_webkit); p1=$(tiques /proc/"$painel_web"/stat)
  m1=0; [ "$mini_web" != "$painel_web" ] && m1=$(tiques /proc/"$mini_web"/stat)
  r1=$(date +%s.%N)
  parte() { awk -v d="$1" -v dt="$(awk -v a="$r1" -v b="$r0" 'BEGIN {print a - b}')" -v hz="$hz" \
    'BEGIN {printf "%.1f", d * 100 / (dt * hz)}'; }
  quadros=$(ticks_entre "$q0" "$q1")
  ocioso=$(parte $(((h1 - h0) - quadros + (p1 - p0) + (m1 - m0))))
  echo "soak: rest: host $(parte $((h1 - h0))) % (of it WebKit's frame ticks and messages $(parte "$quadros") %)," \
    "panel $(parte $((p1 - p0))) %, mini $(parte $((m1 - m0))) %;" \
    "with the frame threads $(parte $(((h1 - h0) + (p1 - p0) + (m1 - m0)))) %"
  vivo || quedas=1
fi
quedas=$((quedas + $(grep -c 'o processo da página .* terminou' "$trabalho/programa.err" || true)))

echo "soak: dados em $trabalho"
echo "soak: $abas tabs, $minutos min, crashes $quedas, host cpu $host_cpu %, main thread busiest $ocupado ms, idle cpu $ocioso %, memory growth $crescimento MB/h"
