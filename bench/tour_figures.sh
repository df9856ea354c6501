#!/usr/bin/env bash
# The offline tour's wall time and peak memory against the app's start-up alone, for
# one or more optimised builds measured in turn in the same run:
#
#   bench/tour_figures.sh [--rounds N] [--until NAME] BUILD_DIR [BUILD_DIR ...]
#
# Each BUILD_DIR holds src/app/korvena and bench/bench_launch (configure it with
# -DKVN_BENCH=ON). Per round and build: one cold launch to the first frame in a fresh
# process (bench_launch, one iteration) gives the start-up's time and peak resident
# memory; then the whole tour runs with every server address on a closed port. Peak
# memory is the process's own high-water mark (VmHWM), so the web engine's helper
# processes and the virtual X server do not count. Prints per build the medians and
# the ratios tour / start-up. Runs under xvfb-run when there is no display.
#
# --until NAME ends each tour at its picture NAME (e.g. "my", the last tab of the first
# launch): the tour counts from its start until that picture is written, and the
# process is then stopped. Builds whose tours differ later are compared on the steps
# they share; an older build's tour needs no option of its own for it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=3
until_picture=""
while (($#)); do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --until) until_picture=$2; shift 2 ;;
    *) break ;;
  esac
done
(($#)) || { echo "usage: $0 [--rounds N] [--until NAME] BUILD_DIR [BUILD_DIR ...]" >&2; exit 2; }
if [[ -z ${DISPLAY:-} && -z ${KVN_TOUR_FIGURES_INNER:-} ]]; then
  KVN_TOUR_FIGURES_INNER=1 exec xvfb-run -a "$0" --rounds "$rounds" ${until_picture:+--until "$until_picture"} "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kvn-tour-figures.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Every server of the settings on a loopback port where nothing listens, as a user
# without network meets them: the pages fail to connect and show their fallback page.
# The port is one just let go; a well-known one such as the discard port (9) would not
# do: the web engine never connects to those and reports no failure either, so each
# page would stay empty and the tour would wait for it in vain.
closed_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
sed -E "s#http://127\.0\.0\.1:[0-9]+#http://127.0.0.1:$closed_port#g" "$root/config/sandbox.json" >"$work/offline.json"
find "$root/config" -maxdepth 1 -type f ! -name '*.json' -exec cp {} "$work/" \;

# Runs a command, printing "<seconds> <peak kB>" of the process it starts. With a
# picture file pattern as the first argument, the command ends when such a file
# appears (it is then stopped) and fails if it ends without one.
measure() {
  local done_when=""
  if [[ $1 == --until ]]; then
    done_when=$2
    shift 2
  fi
  local start end="" peak=0 hwm status=0
  start=$(date +%s.%N)
  "$@" >"$work/out.log" 2>&1 &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [[ -n $hwm ]] && ((hwm > peak)) && peak=$hwm
    if [[ -n $done_when ]] && compgen -G "$done_when" >/dev/null; then
      end=$(date +%s.%N)
      kill -TERM "$pid" 2>/dev/null || true
      break
    fi
    sleep 0.02
  done
  wait "$pid" || status=$?
  if [[ -n $done_when ]]; then
    [[ -n $end ]] || compgen -G "$done_when" >/dev/null || status=1
  fi
  ((status == 0)) || [[ -n $end ]] || { echo "failed: $*" >&2; sed 's/^/  /' "$work/out.log" >&2; return 1; }
  [[ -n $end ]] || end=$(date +%s.%N)
  echo "$(echo "$end - $start" | bc -l) $peak"
}

declare -A launch_s launch_kb tour_s tour_kb
for ((round = 1; round <= rounds; round++)); do
  for build in "$@"; do
    rm -rf "$work/home" "$work/out"
    result=$(measure "$build/bench/bench_launch" --benchmark_min_time=0.001 \
      --benchmark_format=json --benchmark_out="$work/launch.json")
    read -r _ kb <<<"$result"
    seconds=$(python3 -c 'import json,sys; b=json.load(open(sys.argv[1]))["benchmarks"][0]; print(b["real_time"]/1e3)' \
      "$work/launch.json")
    launch_s[$build]+="$seconds "
    launch_kb[$build]+="$kb "
    started="$seconds s ${kb} kB"
    until_args=()
    [[ -n $until_picture ]] && until_args=(--until "$work/out/[0-9]*-$until_picture.png")
    result=$(measure ${until_args[@]+"${until_args[@]}"} "$build/src/app/korvena" --home "$work/home" \
      --config "$work/offline.json" --tour "$work/out")
    read -r seconds kb <<<"$result"
    tour_s[$build]+="$seconds "
    tour_kb[$build]+="$kb "
    echo "round $round $build: start-up $started, tour $seconds s ${kb} kB" >&2
  done
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
printf '%-40s %12s %12s %12s %12s %10s %10s\n' build start-up_s start-up_MB tour_s tour_MB time_ratio mem_ratio
for build in "$@"; do
  ls=$(echo "${launch_s[$build]}" | median)
  lk=$(echo "${launch_kb[$build]}" | median)
  ts=$(echo "${tour_s[$build]}" | median)
  tk=$(echo "${tour_kb[$build]}" | median)
  printf '%-40s %12.3f %12.1f %12.2f %12.1f %10.1f %10.2f\n' "$build" "$ls" "$(echo "$lk / 1024" | bc -l)" "$ts" \
    "$(echo "$tk / 1024" | bc -l)" "$(echo "$ts / $ls" | bc -l)" "$(echo "$tk / $lk" | bc -l)"
done
