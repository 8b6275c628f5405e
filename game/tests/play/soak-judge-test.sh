#!/usr/bin/env bash
# soak-judge.sh on made-up runs: a level start a minute, a game over every fourth level, pools
# that fill until a given start and memory that rises with them, and leaks planted after it.
set -uo pipefail
judge="$(dirname "$0")/soak-judge.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# make_run DIR STARTS FULL_AT [MODEL_LEAK TEXTURE_LEAK RSS_LEAK THIRD_AT]: the pooled models
# reach their highest at start FULL_AT, the pooled effects four starts earlier, and from FULL_AT
# on every other start has two of them still playing; from there on each start keeps one more
# model in use, one more texture, or each minute RSS_LEAK KiB more, when asked. Levels 1 and 2
# take turns; from start THIRD_AT on every fourth is level 3, whose first play adds 20 MiB.
make_run() {
    mkdir -p "$1"
    awk -v k="$2" -v full="$3" -v ml="${4:-0}" -v tl="${5:-0}" -v rl="${6:-0}" \
        -v third="${7:-0}" -v dir="$1" '
    BEGIN {
        log_ = dir "/Game.log"; starts = dir "/starts.txt"; rss = dir "/rss.txt"
        print "- Log: (CSRWorld::EnterState) Main menu" > log_
        for (r = 1; r <= k; r++) {
            f = r < full ? r / full : 1
            late = r > full ? r - full : 0
            files = 12 + int(6 * f); models = int(10 + 24 * f)
            fx = int(50 + 42 * (r < full - 4 ? r / (full - 4) : 1))
            playing = r >= full && (r - full) % 2 == 0 ? 2 : 0
            strings = r > 4 ? 35 : 30
            printf "- Log: (CSRWorld::BeginScene) Level %d begins: models %d, effects %d, " \
                   "textures %d, sprites 50, strings %d, streams %d; model files %d, " \
                   "pooled models %d, pooled effects %d\n",
                   (third && r >= third && (r - third) % 4 == 0 ? 3 : (r - 1) % 2 + 1),
                   files + models + 6 + ml * late, fx + 3, 200 + 3 * files + tl * late,
                   strings, 400 + 7 * fx, files, models, fx - playing > log_
            if (r % 4 == 0) print "- Log: (CSRWorld::EnterState) Main menu" > log_
            print (r - 1) * 60 + 10 > starts
        }
        for (t = 0; t < k * 60; t += 20) {
            f = t < (full - 1) * 60 + 10 ? t / ((full - 1) * 60 + 10) : 1
            late = t > (full - 1) * 60 + 10 ? (t - (full - 1) * 60 - 10) / 60 : 0
            scene = third && t > (third - 1) * 60 + 30 ? 20000 : 0
            printf "%d %d\n", t, 140000 + 16000 * f + 500 * (t % 60 == 20) + rl * late + scene > rss
        }
    }'
}

# check NAME WANT ARGS...: WANT is "pass" or the reason the last line must name.
check() {
    local name=$1 want=$2 out rc
    shift 2
    make_run "$work/$name" "$@"
    out="$("$judge" "$work/$name" 20)"
    rc=$?
    if [ "$want" = pass ] && [ $rc -eq 0 ]; then
        echo "ok   $name"
    elif [ "$want" != pass ] && [ $rc -eq 1 ] && [ "$(tail -n 1 <<<"$out")" = "$want" ]; then
        echo "ok   $name: $want"
    else
        echo "FAIL $name: wanted $want, exit $rc"
        echo "$out" | sed 's/^/    /'
        failures=$((failures + 1))
    fi
}

totals="the engine's live totals grow between levels"
memory="resident memory is not flat"
filling="the pools are still filling"
check warm-up pass 30 19
check warm-up-half pass 30 23
check model-leak "$totals" 30 19 1
check texture-leak "$totals" 30 19 0 1
check memory-leak "$memory" 30 19 0 0 1200
check memory-leak-slow "$memory" 30 10 0 0 500
check still-filling "$filling" 30 24
check third-level pass 30 10 0 0 0 20
check third-level-late "$filling" 30 10 0 0 0 24
check third-level-leak "$memory" 30 10 0 0 1500 20
check never-full "$filling" 30 31
check short pass 6 2
check short-model-leak "$totals" 6 3 1
check short-texture-leak "$totals" 12 2 0 3
check short-memory-leak "$memory" 6 1 0 0 3000
exit $((failures > 0))
