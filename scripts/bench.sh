#!/usr/bin/env bash
# Builds the benchmarks and runs three servers under the same loads, side
# by side: the canned "limit" server (answers without parsing), the
# reference server (generated gSOAP code, thread per connection) and Vornix
# (libvornix.so in a benchmark host); then the reference (on Debian's
# libgsoapssl++) and Vornix over TLS on one certificate.  Prints one
# table; nothing is asserted.
#
#   ./scripts/bench.sh            about 4 minutes on 8+ CPUs
#
# Environment: BENCH_SECONDS (measured seconds per run, default 3),
# BENCH_REPEATS (interleaved runs per point, default 3), BENCH_BUILD_DIR
# (default build-bench), BENCH_MICRO=0 to skip the micro benchmarks,
# BENCH_SERVERS (default "limit reference vornix").  The reference runs on
# Debian's stock libgsoap++; Vornix on the runtime the build compiles.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh scripts/bench-packages.txt

seconds=${BENCH_SECONDS:-3}
repeats=${BENCH_REPEATS:-3}
warmup=0.5
build=${BENCH_BUILD_DIR:-build-bench}
bin=$build/bench

cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" ${BENCH_TARGETS:+--target $BENCH_TARGETS} >/dev/null

work=$(mktemp -d /tmp/vornix-bench.XXXXXX)
results=$work/results.txt
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Servers and load generator on separate CPUs when there are enough.
cpus=$(nproc)
if [ "$cpus" -ge 4 ]; then
  server_cpus="0-$(( (cpus + 1) / 2 - 1 ))"
  load_cpus="$(( (cpus + 1) / 2 ))-$(( cpus - 1 ))"
  load_threads=$(( cpus / 2 ))
  server_threads=$(( (cpus + 1) / 2 ))
  server_pin=(taskset -c "$server_cpus")
  load_pin=(taskset -c "$load_cpus")
else
  server_cpus=all; load_cpus=all; load_threads=$cpus; server_threads=$cpus
  server_pin=(); load_pin=()
fi
default_servers="limit reference vornix"
read -r -a servers <<<"${BENCH_SERVERS:-$default_servers}"
count=${#servers[@]}
model=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//; s/ /_/g')
echo "machine cpus=$cpus model=$model server_cpus=$server_cpus load_cpus=$load_cpus repeats=$repeats seconds=$seconds servers=$(IFS=,; echo "${servers[*]}") loadavg=$(cut -d' ' -f1 /proc/loadavg)" >"$results"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

wait_listening() {  # port: waits up to 5 s for a listener, without connecting to it
  for _ in $(seq 100); do
    ss -Hltn "sport = :$1" | grep -q . && return 0
    sleep 0.05
  done
  echo "nothing listens on port $1" >&2
  return 1
}

# Vornix reads Vornix.ini beside the library file: each host gets its own copy.
vornix_dir() {  # port library -> directory with the library as libvornix.so and Vornix.ini
  local dir=$work/vornix-$1
  mkdir -p "$dir"
  cp -L "$2" "$dir/libvornix.so"
  printf '[SOAP]\nPORT=%s\nMAX_CONNEXION=256\nBACK_LOG=256\nTIMEOUT=1\n[DEBUG]\nDEBUG_MODE=NO_DEBUG\n' "$1" >"$dir/Vornix.ini"
  echo "$dir"
}

start_server() {  # name port: starts it pinned, sets started_pid
  case $1 in
    limit) "${server_pin[@]}" "$bin/vornix_canned_server" --port "$2" --threads "$server_threads" & ;;
    reference) "${server_pin[@]}" "$bin/vornix_reference_server" --port "$2" & ;;
    vornix) "${server_pin[@]}" "$bin/vornix_bench_host" "$(vornix_dir "$2" "$build/libvornix.so")/libvornix.so" \
      >"$work/host-$2.out" & ;;
  esac
  started_pid=$!
  pids+=("$started_pid")
  wait_listening "$2"
}

stop_server() {  # pid: ends it and waits at most 12 s
  kill "$1" 2>/dev/null || true
  for _ in $(seq 120); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

loadgen() { "${load_pin[@]}" "$bin/vornix_loadgen" --threads "$load_threads" "$@"; }

# --- throughput and latency ---------------------------------------------
declare -A port pid
for s in "${servers[@]}"; do
  port[$s]=$(free_port)
  start_server "$s" "${port[$s]}"
  pid[$s]=$started_pid
done

points=(
  "keep-alive_1_connection keepalive 1 add"
  "keep-alive_4_connections keepalive 4 add"
  "keep-alive_16_connections keepalive 16 add"
  "keep-alive_64_connections keepalive 64 add"
  "one_request_per_connection,_16_at_once oneshot 16 add"
  "keep-alive_16_connections,_HelloWorld keepalive 16 hello"
)
echo "bench: ${#points[@]} loads x ${#servers[@]} servers x $repeats runs of $seconds s" >&2
for point in "${points[@]}"; do
  read -r name mode connections op <<<"$point"
  for rep in $(seq "$repeats"); do
    # Rotate the order so no server always runs first or last.
    for i in $(seq 0 $(( count - 1 ))); do
      s=${servers[$(( (i + rep) % count ))]}
      loadgen --port "${port[$s]}" --mode "$mode" --connections "$connections" --op "$op" \
        --seconds "$seconds" --warmup "$warmup" --server-pid "${pid[$s]}" --label "$s/$name/$rep" >>"$results"
    done
  done
  echo "bench: done $name" >&2
done
for s in "${servers[@]}"; do stop_server "${pid[$s]}"; done

# --- over TLS: Vornix against the reference on libgsoapssl++ -----------------
# Both on the same certificate (P-256, made here for the run); the load
# generator verifies it.  One request per connection is a full handshake
# per request, or with --tls-resume a resumed one (the session of the
# thread's previous connection), so the two rows give the handshake's cost
# with and without resumption.
tls_servers=()
for s in "${servers[@]}"; do
  case $s in reference|vornix) tls_servers+=("$s") ;; esac
done
if [ ${#tls_servers[@]} -gt 0 ] && [ -x "$bin/vornix_reference_tls_server" ]; then
  tls=$work/tls
  mkdir -p "$tls"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -noenc -days 2 \
    -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
    -keyout "$tls/key.pem" -out "$tls/certificate.pem" 2>/dev/null
  cat "$tls/key.pem" "$tls/certificate.pem" >"$tls/key-and-certificate.pem"  # gSOAP's one file
  declare -A tls_port tls_pid
  for s in "${tls_servers[@]}"; do
    tls_port[$s]=$(free_port)
    case $s in
      reference) "${server_pin[@]}" "$bin/vornix_reference_tls_server" --port "${tls_port[$s]}" \
          --key-file "$tls/key-and-certificate.pem" & ;;
      vornix)
        dir=$(vornix_dir "${tls_port[$s]}" "$build/libvornix.so")
        printf 'TLS_CERTIFICATE_FILE=%s\nTLS_KEY_FILE=%s\n' "$tls/certificate.pem" "$tls/key.pem" \
          >"$dir/tls.ini"
        sed -i "/^TIMEOUT=/r $dir/tls.ini" "$dir/Vornix.ini"
        "${server_pin[@]}" "$bin/vornix_bench_host" "$dir/libvornix.so" >"$work/host-tls.out" & ;;
    esac
    tls_pid[$s]=$!
    pids+=("${tls_pid[$s]}")
    wait_listening "${tls_port[$s]}"
  done
  tls_points=(
    "TLS,_keep-alive_16_connections keepalive 16 0"
    "TLS,_one_request_per_connection,_16_at_once oneshot 16 0"
    "TLS,_one_request_per_connection,_resumed oneshot 16 1"
  )
  for point in "${tls_points[@]}"; do
    read -r name mode connections resume <<<"$point"
    for rep in $(seq "$repeats"); do
      for i in $(seq 0 $(( ${#tls_servers[@]} - 1 ))); do
        s=${tls_servers[$(( (i + rep) % ${#tls_servers[@]} ))]}
        "${load_pin[@]}" "$bin/vornix_loadgen" --port "${tls_port[$s]}" --mode "$mode" \
          --connections "$connections" --op add --seconds "$seconds" --warmup "$warmup" \
          --server-pid "${tls_pid[$s]}" --tls-ca "$tls/certificate.pem" --tls-resume "$resume" \
          --label "$s/$name/$rep" >>"$results"
      done
    done
    echo "bench: done $name" >&2
  done
  for s in "${tls_servers[@]}"; do stop_server "${tls_pid[$s]}"; done
fi

# --- resident memory with 64 idle kept-alive connections -----------------
for s in "${servers[@]}"; do
  p=$(free_port)
  start_server "$s" "$p"
  sleep 0.3
  loadgen --port "$p" --mode idle --connections 64 --hold 1 --rss-pid "$started_pid" --label "$s/memory" \
    | grep '^idle' >>"$results" || true
  stop_server "$started_pid"
done

# --- Vornix: Stop to Listen returning --------------------------------------
stop_once() {  # label with-peers
  local p out
  p=$(free_port)
  start_server vornix "$p"
  out=$work/host-$p.out
  sleep 0.3
  if [ "$2" = yes ]; then
    loadgen --port "$p" --mode idle --connections 64 --hold 15 >"$work/idle-$p.out" &
    local idle_pid=$!
    for _ in $(seq 100); do grep -q '^ready' "$work/idle-$p.out" 2>/dev/null && break; sleep 0.05; done
  fi
  kill -USR1 "$started_pid"
  for _ in $(seq 130); do kill -0 "$started_pid" 2>/dev/null || break; sleep 0.1; done
  stop_server "$started_pid"
  if [ "$2" = yes ]; then kill "$idle_pid" 2>/dev/null || true; wait "$idle_pid" 2>/dev/null || true; fi
  grep '^stop' "$out" | sed "s|^stop |stop label=$1 |" >>"$results" || true
}
for rep in $(seq "$repeats"); do
  [[ " ${servers[*]} " == *" vornix "* ]] || break
  stop_once "stop-idle/$rep" no
  stop_once "stop-busy/$rep" yes
done

echo
python3 bench/summarize_results.py "$results"

# --- micro benchmarks (in memory, one thread) -------------------------------
if [ "${BENCH_MICRO:-1}" != 0 ]; then
  for m in vornix_micro_reference vornix_micro; do
    [ -x "$bin/$m" ] || continue
    echo
    echo "$m:"
    "${server_pin[@]}" "$bin/$m" --benchmark_min_time=0.5 2>/dev/null | grep '^BM_'
  done
  # Instructions (callgrind), the figures the shared machine does not
  # disturb: per request of one kept-alive connection of 100 AddMessageKOVA
  # requests, and per connection of one AddMessageKOVA request (copying the
  # listening context, serving, releasing).  Counted per served connection
  # (one CopyServingContext each), whatever the runs Google Benchmark makes,
  # and without the listening context each run makes first (its first one
  # initializes OpenSSL: millions of instructions, whose share would depend
  # on how many connections the run made); long enough for tens of
  # connections, so that the first one's costs (symbol binding, the
  # allocator's first blocks) weigh little.
  if command -v valgrind >/dev/null; then
    echo
    for m in vornix_micro_reference vornix_micro; do
      [ -x "$bin/$m" ] || continue
      for requests in 100 1; do
        out=$work/callgrind.$m.$requests
        valgrind --tool=callgrind --callgrind-out-file="$out" "$bin/$m" \
          --benchmark_filter="BM_ServeAddMessage/$requests\$" --benchmark_min_time=0.3 >/dev/null 2>&1
        read -r per_connection connections < <(python3 bench/callgrind_per_call.py "$out" ServeConnection \
          vornix_bench::CopyServingContext vornix_bench::NewServingContext)
        if [ "$requests" = 100 ]; then
          echo "$m: callgrind instructions per request (kept-alive AddMessageKOVA): $(( per_connection / 100 ))"
        else
          echo "$m: callgrind instructions per connection of one AddMessageKOVA (copy, serve, release): $per_connection ($connections connections)"
        fi
      done
    done
  fi
fi
