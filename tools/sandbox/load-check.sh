#!/usr/bin/env bash
# tools/sandbox/load-check.sh SANDBOX-PROGRAM [ARGS...]: the sandbox under load, on loopback only,
# bounded in count and time (ab's and every socket's time-outs; about a minute and a half
# in all). Prints one figure a line:
#   flood_failed       of 20,000 requests from 200 concurrent connections (ab), those that failed
#   held_idle_failed   of 200 requests sent while 400 idle connections reopen as soon as closed
#   feedback_refused   of 16 feedback posts of 8 MB each, those answered 413
#   form_refused       of 8 JSON bodies of 30 MiB each posted at once as a feedback picture's
#                      form (multipart/form-data), those answered 400
#   peak_rss_mb        the sandbox's peak resident memory after the posts
#   idle_rss_mb        its resident memory two seconds after the last post ended
# ARGS go to the program (e.g. --config FILE --fixtures DIR). Needs ab (apache2-utils),
# curl and python3.
set -euo pipefail
program=$(realpath "$1")
shift
work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$program" --port "$port" "$@" >"$work/log" 2>&1 &
pid=$!
for _ in $(seq 100); do
  curl -s -m 1 -o /dev/null "http://127.0.0.1:$port/sandbox/feedback" && break
  sleep 0.1
done
url="http://127.0.0.1:$port/sandbox/feedback"

failed() {  # ab's failed and non-2xx requests, plus those it never completed
  awk -v n="$1" '/^Complete requests:/ {c=$3} /^Failed requests:/ {f=$3} /^Non-2xx responses:/ {x=$3}
                 END {print (n - c) + f + x}'
}

ab -q -r -s 10 -n 20000 -c 200 "$url" > "$work/flood" 2>&1 || true
echo "flood_failed $(failed 20000 < "$work/flood")"

# 400 connections that send nothing and reopen as soon as the sandbox closes them.
python3 - "$port" > /dev/null 2>&1 <<'PY' &
import selectors, socket, sys, time
port, sel, end = int(sys.argv[1]), selectors.DefaultSelector(), time.time() + 40
def open_one():
    s = socket.socket(); s.setblocking(False)
    try: s.connect(("127.0.0.1", port))
    except BlockingIOError: pass
    sel.register(s, selectors.EVENT_READ)
for _ in range(400): open_one()
while time.time() < end:
    for key, _ in sel.select(0.5):
        try: data = key.fileobj.recv(4096)
        except OSError: data = b""
        if not data:
            sel.unregister(key.fileobj); key.fileobj.close(); open_one()
PY
holder=$!
sleep 1
ab -q -r -s 10 -n 200 -c 10 "$url" > "$work/held" 2>&1 || true
kill "$holder" 2>/dev/null || true; wait "$holder" 2>/dev/null || true
echo "held_idle_failed $(failed 200 < "$work/held")"

# Feedback texts of 8 MB, 16 at once.
python3 -c 'import json; print(json.dumps({"content": "x" * 8000000}), end="")' > "$work/big.json"
refused=0
posts=()
for i in $(seq 16); do
  curl -s -m 30 -o /dev/null -w '%{http_code}\n' -H 'X-Feedback-AppKey: k' -H 'Content-Type: application/json' \
    --data-binary @"$work/big.json" "http://127.0.0.1:$port/feedback/post" > "$work/post$i" &
  posts+=($!)
done
wait "${posts[@]}" || true
for i in $(seq 16); do [ "$(cat "$work/post$i")" = 413 ] && refused=$((refused + 1)); done
echo "feedback_refused $refused"

# The same kind of body labelled a picture's form: 30 MiB, 8 at once.
python3 -c 'import json; print(json.dumps({"content": "x" * (30 << 20)}), end="")' > "$work/form.json"
refused=0
posts=()
for i in $(seq 8); do
  curl -s -m 60 -o /dev/null -w '%{http_code}\n' -H 'X-Feedback-AppKey: k' \
    -H 'Content-Type: multipart/form-data; boundary=b0und' --data-binary @"$work/form.json" \
    "http://127.0.0.1:$port/feedback/post" > "$work/form$i" &
  posts+=($!)
done
wait "${posts[@]}" || true
for i in $(seq 8); do [ "$(cat "$work/form$i")" = 400 ] && refused=$((refused + 1)); done
echo "form_refused $refused"
sleep 2
awk '/^VmHWM/ {printf "peak_rss_mb %.0f\n", $2 / 1024} /^VmRSS/ {printf "idle_rss_mb %.0f\n", $2 / 1024}' "/proc/$pid/status"
