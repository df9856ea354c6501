#!/usr/bin/env bash
# The offline tour's wall time and peak memory against the app's start-up alone, for
# one or more optimised builds measured in turn in the same run:
#
#   bench/tour_figures.sh [--rounds N] BUILD_DIR [BUILD_DIR ...]
#
# Each BUILD_DIR holds src/app/korvena and bench/bench_launch (configure it with
# -DKVN_BENCH=ON). Per round and build: one cold launch to the first frame in a fresh
# process (bench_launch, one iteration) gives the start-up's time and peak resident
# memory; then the whole tour runs with every server address on a closed port. Peak
# memory is the process's own high-water mark (VmHWM), so the web engine's helper
# processes and the virtual X server do not count. Prints per build the medians and
# the ratios tour / start-up. Runs under xvfb-run when there is no display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=3
if [[ ${1:-} == --rounds ]]; then
  rounds=$2
  shift 2
fi
(($#)) || { echo "usage: $0 [--rounds N] BUILD_DIR [BUILD_DIR ...]" >&2; exit 2; }
if [[ -z ${DISPLAY:-} && -z ${KVN_TOUR_FIGURES_INNER:-} ]]; then
  KVN_TOUR_FIGURES_INNER=1 exec xvfb-run -a "$0" --rounds "$rounds" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kvn-tour-figures.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Every server of the settings on the discard port, where nothing listens.
sed -E 's#http://127\.0\.0\.1:[0-9]+#http://127.0.0.1:9#g' "$root/config/sandbox.json" >"$work/offline.json"
find "$root/config" -maxdepth 1 -type f ! -name '*.json' -exec cp {} "$work/" \;

# Runs a command, printing "<seconds> <peak kB>" of the process it starts.
measure() {
  local start end peak=0 hwm
  start=$(date +%s.%N)
  "$@" >"$work/out.log" 2>&1 &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [[ -n $hwm ]] && ((hwm > peak)) && peak=$hwm
    sleep 0.02
  done
  wait "$pid" || { echo "failed: $*" >&2; sed 's/^/  /' "$work/out.log" >&2; return 1; }
  end=$(date +%s.%N)
  echo "$(echo "$end - $start" | bc -l) $peak"
}

declare -A launch_s launch_kb tour_s tour_kb
for ((round = 1; round <= rounds; round++)); do
  for build in "$@"; do
    rm -rf "$work/home" "$work/out"
    read -r _ kb < <(measure "$build/bench/bench_launch" --benchmark_min_time=0.001 \
      --benchmark_format=json --benchmark_out="$work/launch.json")
    seconds=$(python3 -c 'import json,sys; b=json.load(open(sys.argv[1]))["benchmarks"][0]; print(b["real_time"]/1e3)' \
      "$work/launch.json")
    launch_s[$build]+="$seconds "
    launch_kb[$build]+="$kb "
    started="$seconds s ${kb} kB"
    read -r seconds kb < <(measure "$build/src/app/korvena" --home "$work/home" --config "$work/offline.json" \
      --tour "$work/out")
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
