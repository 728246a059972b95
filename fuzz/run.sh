#!/usr/bin/env bash
# Runs the four fuzz targets of a fuzz build, one after the other, each from its seeds in
# fuzz/corpus and its growing corpus in <build>/corpus, and prints what each did.
#   FUZZ_SECONDS (default 30): time per target, when FUZZ_RUNS is empty
#   FUZZ_RUNS: inputs per target instead, spread over FUZZ_JOBS processes (default: all cores)
#   FUZZ_TARGETS: which of them (default: all four)
# A crash leaves its input in <build>/fuzz-findings/<target>/ and makes the script fail.
set -uo pipefail
build=$(cd "${1:-build-fuzz}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
seconds=${FUZZ_SECONDS:-30}
runs=${FUZZ_RUNS:-}
jobs=${FUZZ_JOBS:-$(nproc)}
status=0
export ASAN_OPTIONS=detect_leaks=1

# While the fuzzer runs, one line every PROGRESS_SECONDS with its latest figures (inputs tried,
# coverage), so that a long run shows how far it is.
progress_every=${PROGRESS_SECONDS:-10}
show_progress() {
  local pid=$1 logs=$2 started=$3 waited=0 latest
  while kill -0 "$pid" 2>/dev/null; do
    sleep 1
    waited=$((waited + 1))
    [ $((waited % progress_every)) -eq 0 ] || continue
    kill -0 "$pid" 2>/dev/null || break
    latest=$(grep -Eho '^#[0-9]+.*cov: [0-9]+ ft: [0-9]+' "$logs"/fuzz-*.log 2>/dev/null | tail -1 | tr -s '\t ' ' ')
    echo "  $((SECONDS - started)) s: ${latest:-starting}"
  done
}

run_target() {
  local target=$1 seeds=$2; shift 2
  local corpus="$build/corpus/$seeds" findings="$build/fuzz-findings/$target" logs="$build/fuzz-logs/$target"
  mkdir -p "$corpus" "$findings" "$logs"
  rm -f "$logs"/*.log
  # Findings of earlier runs stay for whoever looks into them; this run counts its own.
  local stamp="$logs/started"
  touch "$stamp"
  local started=$SECONDS rc
  if [ -n "$runs" ]; then
    # Each job runs its share; together they make the number asked for.
    local share=$(((runs + jobs - 1) / jobs))
    echo "fuzz: [$index/$count] $target, $runs inputs over $jobs processes"
    (cd "$logs" && "$build/fuzz/$target" "$@" -runs="$share" -jobs="$jobs" -workers="$jobs" \
        -artifact_prefix="$findings/" "$corpus" "$here/corpus/$seeds" >/dev/null 2>&1) &
  else
    echo "fuzz: [$index/$count] $target for $seconds s"
    "$build/fuzz/$target" "$@" -max_total_time="$seconds" -artifact_prefix="$findings/" \
        "$corpus" "$here/corpus/$seeds" >"$logs/fuzz-0.log" 2>&1 &
  fi
  local pid=$!
  show_progress "$pid" "$logs" "$started"
  wait "$pid"
  rc=$?
  # Every process ends with "Done N runs" when it finished; a crash ends with its report.
  local done total=0 procs=0 crashes
  for log in "$logs"/fuzz-*.log; do
    done=$(grep -Eo 'Done [0-9]+ runs' "$log" | grep -Eo '[0-9]+' | tail -1)
    # A process that crashed has no "Done" line: its last status line counts.
    [ -n "$done" ] || done=$(grep -Eo '^#[0-9]+' "$log" | tr -d '#' | tail -1)
    total=$((total + ${done:-0}))
    procs=$((procs + 1))
  done
  crashes=$(find "$findings" -type f -newer "$stamp" | wc -l)
  local cov
  cov=$(grep -Eho 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$logs"/fuzz-*.log | tail -1)
  printf '%-20s %12d inputs in %5d s (%d processes), %s, findings: %d\n' \
    "$target" "$total" $((SECONDS - started)) "$procs" "${cov:-no coverage line}" "$crashes"
  if [ "$rc" -ne 0 ] || [ "$crashes" -gt 0 ]; then
    status=1
    grep -h -A12 -E '^==[0-9]+==ERROR|deadly signal|highscore reply:|saved board:' "$logs"/fuzz-*.log | head -40
  fi
}

targets=${FUZZ_TARGETS:-SheetReaderFuzz FontReaderFuzz SavedBoardFuzz HighscoreReplyFuzz}
count=$(echo $targets | wc -w)
index=0
for t in $targets; do
  index=$((index + 1))
  case $t in
    SheetReaderFuzz) run_target SheetReaderFuzz sheet ;;
    FontReaderFuzz) run_target FontReaderFuzz font ;;
    SavedBoardFuzz) run_target SavedBoardFuzz saved ;;
    HighscoreReplyFuzz) run_target HighscoreReplyFuzz highscore -dict="$here/highscore.dict" ;;
    *) echo "no fuzz target $t"; status=1 ;;
  esac
done
exit $status
