#!/usr/bin/env bash
# Installs the build dependencies, then builds and runs every test:
#  1. the development build (gcc) and its test suite;
#  2. the benchmarks in a release build, once each, so they keep working;
#  3. the sanitizer build (clang, address + undefined) with both fuzzers run
#     for FUZZ_SECONDS each (60 by default), then its test suite.
# Both test suites run the store tests on SQLite and on a throwaway
# PostgreSQL cluster that this script starts on a loopback port
# (KESTRUNE_PG_PORT, 54329 by default) and removes when it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds=${FUZZ_SECONDS:-60}

bash tools/install-deps.sh

# A PostgreSQL cluster of our own in a temporary folder: the server runs as
# the postgres account when we are root (it refuses to run as root), else as
# ourselves. Local socket logins are trusted (for creating the database);
# TCP logins need the password, so the tests can check a wrong one.
pg_dir=""
pg_run=()
stop_postgres() {
  if [[ -n $pg_dir && -d $pg_dir ]]; then
    "${pg_run[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$pg_dir"
  fi
}
start_postgres() {
  pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  if [[ -z $pg_bin ]]; then
    echo "PostgreSQL server programs not found under /usr/lib/postgresql" >&2
    exit 1
  fi
  local port=${KESTRUNE_PG_PORT:-54329}
  local password="kestrune-$RANDOM$RANDOM"
  pg_dir=$(mktemp -d /tmp/kestrune-pg.XXXXXX)
  trap stop_postgres EXIT
  printf '%s\n' "$password" >"$pg_dir/pwfile"
  if [[ $(id -u) -eq 0 ]]; then
    chown -R postgres: "$pg_dir"
    pg_run=(runuser -u postgres --)
  fi
  if ! "${pg_run[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -U postgres -E UTF8 --locale=C.UTF-8 \
      --auth-local=trust --auth-host=scram-sha-256 --pwfile="$pg_dir/pwfile" \
      >"$pg_dir/initdb.log" 2>&1; then
    cat "$pg_dir/initdb.log"
    exit 1
  fi
  rm -f "$pg_dir/pwfile"
  if ! "${pg_run[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w \
      -o "-p $port -h 127.0.0.1 -k $pg_dir" start >/dev/null; then
    cat "$pg_dir/server.log"
    exit 1
  fi
  "${pg_run[@]}" "$pg_bin/createdb" -h "$pg_dir" -p "$port" -U postgres kestrune_test
  export KESTRUNE_TEST_POSTGRES_URL="postgresql://postgres:$password@127.0.0.1:$port/kestrune_test"
  echo "PostgreSQL $("$pg_bin/postgres" --version | awk '{print $3}') for the store tests on 127.0.0.1:$port"
}

echo "== PostgreSQL test server =="
start_postgres

echo "== development build =="
cmake --preset dev
cmake --build --preset dev
ctest --preset dev

echo "== benchmarks (one short pass) =="
cmake --preset release
cmake --build --preset release --target kestrune_bench
build/release/bench/kestrune_bench --benchmark_min_time=0.01

echo "== sanitizer build and fuzzers =="
cmake --preset asan
cmake --build --preset asan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$(pwd)/tools/lsan-suppressions.txt"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_fuzzer() {
  local name=$1 seeds=$2
  local corpus log
  corpus=$(mktemp -d)
  log=$(mktemp)
  cp -r "$seeds"/. "$corpus"/
  echo "-- $name for ${fuzz_seconds}s"
  if ! "build/asan/fuzz/$name" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 \
      -print_final_stats=1 "$corpus" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "$name found a fault (the crashing input was written to $(pwd))"
    exit 1
  fi
  grep -E '^(Done |stat::number_of_executed_runs|stat::peak_rss_mb)' "$log" || true
  rm -rf "$corpus" "$log"
}
run_fuzzer fuzz_wave_reader fuzz/corpus/wave
run_fuzzer fuzz_ini_reader fuzz/corpus/ini

ctest --preset asan
