#!/usr/bin/env bash
# Installs the build dependencies, then checks the tree and builds and runs
# every test:
#  1. the source format (clang-format --dry-run --Werror over every .cpp/.h);
#  2. the development build (gcc) and its test suite;
#  3. the sanitizer build (clang, address + undefined), compiled while the
#     Qt, audio and store suites run three times more under the load it
#     makes (tools/stress-tests.sh);
#  4. the benchmarks of the development build, once each, so they keep working;
#  5. the thread sanitizer build (clang) with the sound device and playback
#     worker tests;
#  6. the fuzzers, side by side for FUZZ_SECONDS each (60 by default) on
#     readers built with coverage instrumentation, then the sanitizer build's
#     test suite.
# The configure step of every build also checks the layers' link rules.
# Both test suites run the store tests on SQLite and on a throwaway
# PostgreSQL cluster that this script starts on a loopback port
# (KESTRUNE_PG_PORT, 54329 by default) and removes when it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds=${FUZZ_SECONDS:-60}

# Each step's heading carries the clock time and the seconds since the start.
step() {
  echo "== $(date '+%H:%M:%S') (+${SECONDS}s) $* =="
}

step "dependencies"
bash tools/install-deps.sh

# Repeated runs on one machine reuse earlier compilations; paths below the
# checkout are taken relative to it, so another clone of the same commit hits.
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
  # The windows' precompiled header is only cacheable when ccache may ignore
  # the time stamps and __DATE__/__TIME__ around it.
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
fi

step "source format"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
else
  find src tests fuzz bench \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run --Werror
fi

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

step "PostgreSQL test server"
start_postgres

step "development build"
cmake --preset dev
cmake --build --preset dev
# Two tests at a time; the PostgreSQL ones take turns (their RESOURCE_LOCK).
ctest --preset dev --parallel 2

# The sanitizer build compiles in the background while the Qt, audio and
# store suites of the development build run three times more: its compilers
# keep both cores busy, which is the load those runs are meant to stand.
step "sanitizer build (background), and the Qt, audio and store suites under its load, 3 runs"
cmake --preset asan >/dev/null
asan_log=$(mktemp)
# In a session of its own, so that stopping it stops its compilers too.
setsid cmake --build --preset asan >"$asan_log" 2>&1 &
asan_build=$!
stop_asan_build() {
  kill -- "-$asan_build" 2>/dev/null || true
  wait "$asan_build" 2>/dev/null || true
}
if ! STRESS_LOAD=external bash tools/stress-tests.sh 3 build/dev; then
  stop_asan_build
  exit 1
fi
if kill -0 "$asan_build" 2>/dev/null; then
  echo "(the sanitizer build was still compiling when the last run ended)"
fi
step "sanitizer build: waiting for it to finish"
if ! wait "$asan_build"; then
  tail -n 80 "$asan_log"
  echo "the sanitizer build failed"
  exit 1
fi
tail -n 1 "$asan_log"
rm -f "$asan_log"

# The development build is optimised (-O2) and has built the benchmarks
# already: one short pass shows they keep working without compiling the
# libraries a second time. Measurements belong to the release build.
step "benchmarks (one short pass)"
build/dev/bench/kestrune_bench --benchmark_min_time=0.01

step "thread sanitizer build: sound device and playback worker"
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan

step "fuzzers on the sanitizer build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$(pwd)/tools/lsan-suppressions.txt"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_fuzzer() {
  local name=$1 seeds=$2 rss=${3:-2048} malloc=${4:-0}
  local corpus log
  corpus=$(mktemp -d)
  log=$(mktemp)
  cp -r "$seeds"/. "$corpus"/
  echo "-- $(date '+%H:%M:%S') $name for ${fuzz_seconds}s"
  if ! "build/asan/fuzz/$name" -max_total_time="$fuzz_seconds" -rss_limit_mb="$rss" \
      -malloc_limit_mb="$malloc" -print_final_stats=1 "$corpus" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "$name found a fault (the crashing input was written to $(pwd))"
    exit 1
  fi
  # The coverage reached (cov: edges of the readers and the harness) and the work done.
  grep -E 'DONE|^(Done |stat::number_of_executed_runs|stat::peak_rss_mb)' "$log" || true
  rm -rf "$corpus" "$log"
}
# The three fuzzers run side by side, each for its full time; their reports
# follow in order once all have ended.
fuzz_out=$(mktemp -d)
fuzz_pids=()
run_fuzzer fuzz_wave_reader fuzz/corpus/wave >"$fuzz_out/1" 2>&1 &
fuzz_pids+=($!)
run_fuzzer fuzz_ini_reader fuzz/corpus/ini >"$fuzz_out/2" 2>&1 &
fuzz_pids+=($!)
# The workbook reader must refuse what would unpack or lay out far beyond its
# input, so it runs under a tight limit: one allocation past it is a fault.
run_fuzzer fuzz_workbook_reader fuzz/corpus/workbook 768 256 >"$fuzz_out/3" 2>&1 &
fuzz_pids+=($!)
fuzz_failed=0
for i in "${!fuzz_pids[@]}"; do
  wait "${fuzz_pids[$i]}" || fuzz_failed=1
  cat "$fuzz_out/$((i + 1))"
done
rm -rf "$fuzz_out"
((fuzz_failed == 0)) || exit 1

step "sanitizer test suite"
ctest --preset asan --parallel 2
step "all passed"
