#!/usr/bin/env bash
# The tour's wall time and peak memory against the app's start-up alone, for one or
# more optimised builds measured in turn in the same run:
#
#   bench/tour_figures.sh [--rounds N] [--until NAME] [--sandbox | --both] [--big-pictures SIDE]
#                         BUILD_DIR [BUILD_DIR ...]
#
# Each BUILD_DIR holds src/app/korvena and bench/bench_launch (configure it with
# -DKVN_BENCH=ON). Per round and build: one cold launch to the first frame in a fresh
# process (bench_launch, one iteration) gives the start-up's time and peak resident
# memory; then the whole tour runs, offline (every server address on a closed port) or
# with --sandbox against a fresh local sandbox (tools/sandbox/korvena-sandbox of the
# build, else of the first build that has one; with Prosody installed, its chat server
# too), as scripts/run takes it; with --both each round takes both tours, offline first,
# and each gets its table. Peak memory is the process's own high-water mark
# (VmHWM), so the web engine's helper processes and the virtual X server do not count;
# beside it: the maximum resident size that `/usr/bin/time -v` reports for the tour
# (the largest of the app and the helpers it waited for: a web process that ended
# during the tour counts, one still running when the app ends does not), the largest
# high-water mark of the app's web processes and how many it started, and the tree's
# peak: the largest sum of the resident sizes of the app and all its helpers at one
# moment (what the tour holds at once; pages shared between processes count once
# each). Prints per build min / median of the rounds, the ratios tour / start-up
# and the load average.
# Beside them, from fresh processes: `korvena --help` (the program's start-up alone:
# loading and linking it) and exec to the first frame: the window's first frame drawn
# (bench_start's ExecToFirstFrame, offline), or for a build without bench_start the
# tour stopped at its first picture, written as PNG (not comparable with it).
# Runs under xvfb-run when there is no display.
#
# --big-pictures SIDE (implies --sandbox) takes each round's sandbox tour a second time,
# right after the first, with pictures far past the bound on decoded pictures: before it
# starts, the app home's picture cache holds a SIDE x SIDE PNG (the sandbox's look: its
# colour and lighter panel) for every picture the sandbox's fixtures name, so the tour
# reads those from the cache instead of downloading the sandbox's small ones. Its table
# follows the sandbox tour's, then the ratio of the two tours' times, round by round.
#
# --until NAME ends each tour at its picture NAME (e.g. "my", the last tab of the first
# launch): the tour counts from its start until that picture is written, and the
# process is then stopped. Builds whose tours differ later are compared on the steps
# they share; an older build's tour needs no option of its own for it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=3
until_picture=""
with_sandbox=""
tours=(offline)
big_side=""
while (($#)); do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --until) until_picture=$2; shift 2 ;;
    --sandbox) with_sandbox=1; tours=(sandbox); shift ;;
    --both) with_sandbox=1; tours=(offline sandbox); shift ;;
    --big-pictures) big_side=$2; shift 2 ;;
    *) break ;;
  esac
done
(($#)) || {
  echo "usage: $0 [--rounds N] [--until NAME] [--sandbox | --both] [--big-pictures SIDE] BUILD_DIR [BUILD_DIR ...]" >&2
  exit 2
}
if [[ -n $big_side ]]; then
  [[ $big_side =~ ^[1-9][0-9]{0,4}$ ]] || { echo "$0: --big-pictures takes a side in pixels" >&2; exit 2; }
  [[ -n $with_sandbox ]] || { with_sandbox=1; tours=(sandbox); }
  tours+=(big-pictures)
fi
if [[ -z ${DISPLAY:-} && -z ${KVN_TOUR_FIGURES_INNER:-} ]]; then
  tours_arg=()
  [[ -n $with_sandbox ]] && tours_arg=(--sandbox)
  [[ ${tours[0]} == offline && -n $with_sandbox ]] && tours_arg=(--both)
  KVN_TOUR_FIGURES_INNER=1 exec xvfb-run -a "$0" --rounds "$rounds" ${until_picture:+--until "$until_picture"} \
    ${tours_arg[@]+"${tours_arg[@]}"} ${big_side:+--big-pictures "$big_side"} "$@"
fi
[[ -x /usr/bin/time ]] || { echo "$0: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kvn-tour-figures.XXXXXX")
sandbox_pid=""
stop_sandbox() {
  if [[ -n $sandbox_pid ]]; then
    kill "$sandbox_pid" 2>/dev/null || true
    wait "$sandbox_pid" 2>/dev/null || true
    sandbox_pid=""
  fi
}
trap 'stop_sandbox; rm -rf "$work"' EXIT
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# Every server of the settings on a loopback port where nothing listens, as a user
# without network meets them: the pages fail to connect and show their fallback page.
# The port is one just let go; a well-known one such as the discard port (9) would not
# do: the web engine never connects to those and reports no failure either, so each
# page would stay empty and the tour would wait for it in vain.
closed_port=$(free_port)
sed -E "s#http://127\.0\.0\.1:[0-9]+#http://127.0.0.1:$closed_port#g" "$root/config/sandbox.json" >"$work/offline.json"
find "$root/config" -maxdepth 1 -type f ! -name '*.json' -exec cp {} "$work/" \;

# A fresh sandbox for one tour (its state changes as the tour goes); sets
# sandbox_settings to the settings file the app is to use.
sandbox_program=""
for build in "$@"; do
  [[ -z $sandbox_program && -x $build/tools/sandbox/korvena-sandbox ]] && sandbox_program=$build/tools/sandbox/korvena-sandbox
done
if [[ -n $with_sandbox && -z $sandbox_program ]]; then
  echo "$0: no build holds tools/sandbox/korvena-sandbox" >&2
  exit 1
fi
start_sandbox() {
  local build=$1 program=$sandbox_program port settings chat_args=()
  [[ -x $build/tools/sandbox/korvena-sandbox ]] && program=$build/tools/sandbox/korvena-sandbox
  port=$(free_port)
  settings="$work/sandbox-$port.json"
  sed -E "s#http://127\.0\.0\.1:[0-9]+#http://127.0.0.1:$port#g" "$root/config/sandbox.json" >"$settings"
  rm -f "$work/chat.json"
  command -v prosody >/dev/null 2>&1 && chat_args=(--chat "$work/chat.json")
  "$program" --config "$settings" --port "$port" ${chat_args[@]+"${chat_args[@]}"} >"$work/sandbox.log" 2>&1 &
  sandbox_pid=$!
  local try
  for ((try = 0; try < 300; try++)); do
    answers "$port" && { ((${#chat_args[@]} == 0)) || [[ -s $work/chat.json ]]; } && break
    kill -0 "$sandbox_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! answers "$port" || { ((${#chat_args[@]})) && [[ ! -s $work/chat.json ]]; }; then
    echo "the sandbox did not start; its log:" >&2
    sed 's/^/  /' "$work/sandbox.log" >&2
    return 1
  fi
  ((${#chat_args[@]})) && settings=$work/chat.json
  sandbox_settings=$settings
  sandbox_port=$port
}

# Fills the app home's picture cache with a big_side x big_side PNG for every picture the
# sandbox's fixtures name, each under the file name the cache gives its address at the
# sandbox on port $1 (ImageCache: FNV-1a of the address, 16 hex digits). Each picture has
# the colour the sandbox gives its name and a lighter panel inside, as its own have; one
# file is made per colour and copied.
seed_big_pictures() {
  python3 - "$root/tools/sandbox/fixtures" "$1" "$big_side" "$work/home/Library/Caches/ImageCache" \
    "$work/big-pictures" <<'PY'
import os, re, shutil, struct, sys, zlib
fixtures, port, side, cache, made = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
palette = [0xF64141, 0x2AB3FC, 0xF7A41E, 0x4CAF50, 0x8E6CEF, 0xFF7A45, 0x26A69A, 0xEC407A]
def fnv32(text):
    h = 2166136261
    for c in text.encode():
        h = ((h ^ c) * 16777619) & 0xFFFFFFFF
    return h
def fnv64(text):
    h = 1469598103934665603
    for c in text.encode():
        h = ((h ^ c) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return f"{h:016x}"
def rgb(colour, lighten=0.0):
    return bytes(round((((colour >> s) & 0xFF) / 255 + (1 - ((colour >> s) & 0xFF) / 255) * lighten) * 255)
                 for s in (16, 8, 0))
def png(colour):
    inset = side // 8
    edge, panel = rgb(colour), rgb(colour, 0.35)
    border = b"\0" + edge * side
    middle = b"\0" + edge * inset + panel * (side - 2 * inset) + edge * inset
    raw = border * inset + middle * (side - 2 * inset) + border * inset
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
paths = set()
for name in os.listdir(fixtures):
    if name.endswith(".json"):
        with open(os.path.join(fixtures, name), encoding="utf-8") as f:
            paths.update(re.findall(r"\{\{base\}\}(/img/[A-Za-z0-9_-]+\.png)", f.read()))
os.makedirs(cache, exist_ok=True)
os.makedirs(made, exist_ok=True)
for path in sorted(paths):
    colour = palette[fnv32(path[len("/img/"):].rsplit("_", 1)[0]) % len(palette)]
    picture = os.path.join(made, f"{colour:06x}-{side}.png")
    if not os.path.exists(picture):
        with open(picture + ".part", "wb") as f:
            f.write(png(colour))
        os.rename(picture + ".part", picture)
    shutil.copyfile(picture, os.path.join(cache, fnv64(f"http://127.0.0.1:{port}{path}")))
print(len(paths))
PY
}

# Follows the process `time` starts (the first child of the pid given) and all its
# descendants until it ends or is sent SIGTERM; then prints "<web peak kB> <web
# processes> <tree peak kB>": the largest high-water mark of its web processes, how
# many of those it saw, the largest sum of the resident sizes of it and all its
# descendants. It starts a moment after the command (a start-up alone ends before it
# looks); the tour's helpers start later.
follow_tree() {
  exec python3 - "$1" <<'PY'
import os, signal, sys, time
parent = int(sys.argv[1])
stop = False
def on_term(*_):
    global stop
    stop = True
signal.signal(signal.SIGTERM, on_term)
def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""
def children(pid):
    return [int(c) for task in (os.listdir(f"/proc/{pid}/task") if os.path.isdir(f"/proc/{pid}/task") else [])
            for c in read(f"/proc/{pid}/task/{task}/children").split()]
def status(pid):
    fields = {}
    for line in read(f"/proc/{pid}/status").splitlines():
        key, _, value = line.partition(":")
        fields[key] = value.split()
    return fields
def kb(fields, key):
    return int(fields[key][0]) if fields.get(key) else 0
web = tree = 0
webs = set()
app = None
while not stop and os.path.exists(f"/proc/{parent}"):
    if app is None:
        found = children(parent)
        app = found[0] if found else None
    if app is not None:
        total = 0
        pending = [app]
        while pending:
            pid = pending.pop()
            pending += children(pid)
            fields = status(pid)
            if not fields:
                continue
            total += kb(fields, "VmRSS")
            if pid != app and fields.get("Name", [""])[0].startswith("WebKitWebProces"):
                webs.add(pid)
                web = max(web, kb(fields, "VmHWM"))
        tree = max(tree, total)
    time.sleep(0.02)
print(web, len(webs), tree)
PY
}

# Runs a command under `/usr/bin/time -v`, printing "<seconds> <peak kB> <time -v kB>
# <web peak kB> <web processes> <tree peak kB>" of the process it starts (its own
# high-water mark, the maximum resident size time reports, and follow_tree's figures
# for its helpers). With a picture file pattern as the first argument, the command ends
# when such a file appears (it is then stopped) and fails if it ends without one.
measure() {
  local done_when=""
  if [[ $1 == --until ]]; then
    done_when=$2
    shift 2
  fi
  local start end="" peak=0 hwm status=0 child=""
  start=$(date +%s.%N)
  /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/out.log" 2>&1 &
  local pid=$!
  follow_tree "$pid" >"$work/tree.txt" &
  local follower=$!
  while kill -0 "$pid" 2>/dev/null; do
    [[ -n $child ]] || child=$(pgrep -P "$pid" | head -n 1 || true)
    if [[ -n $child ]]; then
      hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$child/status" 2>/dev/null || true)
      [[ -n $hwm ]] && ((hwm > peak)) && peak=$hwm
    fi
    if [[ -n $done_when ]] && compgen -G "$done_when" >/dev/null; then
      end=$(date +%s.%N)
      kill -TERM "$follower" 2>/dev/null || true
      [[ -n $child ]] && kill -TERM "$child" 2>/dev/null || true
      break
    fi
    sleep 0.02
  done
  wait "$pid" || status=$?
  wait "$follower" || true
  local web_kb webs tree_kb
  read -r web_kb webs tree_kb <"$work/tree.txt" || true
  if [[ -n $done_when ]]; then
    [[ -n $end ]] || compgen -G "$done_when" >/dev/null || status=1
  fi
  ((status == 0)) || [[ -n $end ]] || { echo "failed: $*" >&2; sed 's/^/  /' "$work/out.log" >&2; return 1; }
  local rss seconds
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  if [[ -n $end ]]; then
    seconds=$(echo "$end - $start" | bc -l)
  else
    # The wall time time measured around the process itself ([h:]m:ss.ss).
    seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s}' \
      "$work/time.txt")
  fi
  echo "$seconds $peak ${rss:-0} ${web_kb:-0} ${webs:-0} ${tree_kb:-0}"
}

declare -A launch_s launch_kb tour_s tour_kb tour_rss tour_web tour_webs tour_tree help_s first_s
for ((round = 1; round <= rounds; round++)); do
  for build in "$@"; do
    rm -rf "$work/home" "$work/out"
    read -r seconds _ <<<"$(measure "$build/src/app/korvena" --help)"
    help_s[$build]+="$seconds "
    if [[ -x $build/bench/bench_start ]]; then
      # The window's first frame drawn, as the app reports it (bench_start: the mean of
      # ten launches after an untimed earlier one).
      "$build/bench/bench_start" --benchmark_filter=ExecToFirstFrame --benchmark_format=json \
        --benchmark_out="$work/start.json" >/dev/null 2>&1 || true
      seconds=$(python3 -c 'import json,sys; b=json.load(open(sys.argv[1]))["benchmarks"][0]; print(b["real_time"]/1e3)' \
        "$work/start.json" 2>/dev/null || echo nan)
    else
      # An older build: the tour stopped at its first picture, written as PNG.
      read -r seconds _ <<<"$(measure --until "$work/out/01-*.png" "$build/src/app/korvena" --home "$work/home" \
        --config "$work/offline.json" --tour "$work/out")"
    fi
    first_s[$build]+="$seconds "
    rm -rf "$work/home" "$work/out"
    result=$(measure "$build/bench/bench_launch" --benchmark_min_time=0.001 \
      --benchmark_format=json --benchmark_out="$work/launch.json")
    read -r _ kb _ <<<"$result"
    seconds=$(python3 -c 'import json,sys; b=json.load(open(sys.argv[1]))["benchmarks"][0]; print(b["real_time"]/1e3)' \
      "$work/launch.json")
    launch_s[$build]+="$seconds "
    launch_kb[$build]+="$kb "
    started="$seconds s ${kb} kB"
    until_args=()
    [[ -n $until_picture ]] && until_args=(--until "$work/out/[0-9]*-$until_picture.png")
    for tour in "${tours[@]}"; do
      rm -rf "$work/home" "$work/out"
      settings="$work/offline.json"
      if [[ $tour != offline ]]; then
        start_sandbox "$build" || exit 1
        settings=$sandbox_settings
        [[ $tour == big-pictures ]] && { seed_big_pictures "$sandbox_port" >/dev/null || exit 1; }
      fi
      result=$(measure ${until_args[@]+"${until_args[@]}"} "$build/src/app/korvena" --home "$work/home" \
        --config "$settings" --tour "$work/out")
      stop_sandbox
      read -r seconds kb rss web_kb webs tree_kb <<<"$result"
      key="$tour $build"
      tour_s[$key]+="$seconds "
      tour_kb[$key]+="$kb "
      tour_rss[$key]+="$rss "
      tour_web[$key]+="$web_kb "
      tour_webs[$key]+="$webs "
      tour_tree[$key]+="$tree_kb "
      echo "round $round $build: start-up $started, $tour tour $seconds s ${kb} kB (time -v ${rss} kB; $webs web" \
        "processes, the largest ${web_kb} kB; tree ${tree_kb} kB)" >&2
    done
  done
done

# "min / median" of the values.
spread() {
  tr ' ' '\n' | grep -v '^$' | sort -g | awk -v div="${1:-1}" '{v[NR]=$1/div}
    END {m = (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2; printf "%.3f / %.3f", v[1], m}'
}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
for tour in "${tours[@]}"; do
  case $tour in
    offline) title=offline ;;
    sandbox) title="against the sandbox" ;;
    *) title="against the sandbox, the picture cache holding ${big_side} x ${big_side} pictures" ;;
  esac
  echo "tour: $title${until_picture:+, until $until_picture};" \
    "$rounds rounds; load average $(cut -d' ' -f1-3 /proc/loadavg)"
  printf '%-32s %16s %16s %16s %16s %16s %16s %16s %16s %8s %16s %9s %9s\n' build help_s first_frame_s start-up_s \
    start-up_MB tour_s tour_MB tour_time-v_MB web_process_MB web_n tree_MB time_ratio mem_ratio
  for build in "$@"; do
    key="$tour $build"
    ls=$(echo "${launch_s[$build]}" | median)
    lk=$(echo "${launch_kb[$build]}" | median)
    ts=$(echo "${tour_s[$key]}" | median)
    tk=$(echo "${tour_kb[$key]}" | median)
    printf '%-32s %16s %16s %16s %16s %16s %16s %16s %16s %8s %16s %9.1f %9.2f\n' "$build" \
      "$(echo "${help_s[$build]}" | spread)" "$(echo "${first_s[$build]}" | spread)" \
      "$(echo "${launch_s[$build]}" | spread)" "$(echo "${launch_kb[$build]}" | spread 1024)" \
      "$(echo "${tour_s[$key]}" | spread)" "$(echo "${tour_kb[$key]}" | spread 1024)" \
      "$(echo "${tour_rss[$key]}" | spread 1024)" "$(echo "${tour_web[$key]}" | spread 1024)" \
      "$(echo "${tour_webs[$key]}" | median)" "$(echo "${tour_tree[$key]}" | spread 1024)" \
      "$(echo "$ts / $ls" | bc -l)" "$(echo "$tk / $lk" | bc -l)"
  done
done
if [[ -n $big_side ]]; then
  # min / median / max of the values.
  range() { tr ' ' '\n' | grep -v '^$' | sort -g | awk -v div="${1:-1}" -v places="${2:-1}" '{v[NR]=$1/div}
    END {m = (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2; f = "%." places "f"
         printf f " / " f " / " f, v[1], m, v[NR]}'; }
  echo "the ${big_side} x ${big_side} pictures against the sandbox's (min / median / max of $rounds rounds):"
  for build in "$@"; do
    read -r -a plain <<<"${tour_s[sandbox $build]}"
    read -r -a big <<<"${tour_s[big-pictures $build]}"
    ratios=""
    for ((i = 0; i < ${#big[@]}; i++)); do ratios+="$(echo "${big[i]} / ${plain[i]}" | bc -l) "; done
    echo "  $build: tour $(echo "${tour_s[sandbox $build]}" | range) s against" \
      "$(echo "${tour_s[big-pictures $build]}" | range) s, ratio $(echo "$ratios" | range 1 2);" \
      "peak $(echo "${tour_kb[sandbox $build]}" | range 1024) MB against $(echo "${tour_kb[big-pictures $build]}" | range 1024) MB"
  done
fi
