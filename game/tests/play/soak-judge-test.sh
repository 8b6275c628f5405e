#!/usr/bin/env bash
# soak-judge.sh on made-up runs: a level start a minute, a game over every fourth level, pools
# that fill until a given start and a late new high of airliners, memory that rises with them,
# and leaks planted after it; the tuning rules, scenes and model files are small fixtures.
set -uo pipefail
judge="$(dirname "$0")/soak-judge.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# The fixture's rules allow 83 pooled models with 8 transports in a bonus level: transports 8,
# helicopters 3, airliners 7 (from level 3 on, where the speed is 60: 1300 / 48 + 7 s, one every
# 5 s), crash models 15, wolves 2 + 3 + 5, boxes 3 x 10 (a level of 45 s), no distractors,
# shells 3, gun post 4, scene models 3. Effects: tracers 101, blasts 8 + 7 + 3.
write_files() { # DIR BONUS_TRANSPORTS
    cat >"$1/AI.txt" <<EOF
// fixture
总关数 4
每隔几关出现奖励关 2
奖励关飞机个数 $2
同时出现的敌机数量 2
同时出现的敌机数量增量 1
同时出现的敌机最大数量 3
敌机飞行速度 50
敌机飞行速度增量 5
敌机飞行最大速度 60
同时跳伞的狼的个数 2
同时跳伞的狼的个数增量 0
同时跳伞的狼的最大个数 2
开始出现干扰物的关 9
干扰物的出现概率 60
开始出现特殊物品的关 2
特殊物品出现概率 0
特殊物品出现概率增量 20
特殊物品最大出现概率 60
落地伞兵狼数量 3
过几关增加一次落地伞兵狼数量 1
落地伞兵狼数量增量 0
速射炮时间间隔 60
散射炮时间间隔 200
爆炸炮时间间隔 3000
伞兵狼无伞时的下落速度 50
伞兵狼有伞时的下落速度 20
EOF
    printf 'Scene_0\n{\nmodel a.mod\nmodel b.mod\nmodel b.mod\n}\nScene_Bonus\n{\nmodel a.mod\n}\n' \
        >"$1/Scenes.txt"
    printf '%s.mod\n' one two three four five six seven eight nine >"$1/models.txt"
}

# make_run DIR STARTS FULL_AT HIGH [MODEL_LEAK TEXTURE_LEAK RSS_LEAK POOL_LEAK BONUS HIGH_AT
# BOX_AT LEAK_EVERY]: the pooled models reach HIGH - 3 at start FULL_AT and HIGH at start
# HIGH_AT, three starts before the end unless given (a new high of airliners, with 600 KiB more
# memory), and 3 more at start BOX_AT when given (a new high of boxes); the pooled effects fill
# four starts after FULL_AT; a model file is read for the first time at start 26 (1500 KiB more,
# in minute 19); the scene of level 2 keeps 3 effects more in use; from FULL_AT on each start
# keeps MODEL_LEAK more models in use, TEXTURE_LEAK more textures, POOL_LEAK more pooled models
# (or that many at every LEAK_EVERY-th start), and memory grows RSS_LEAK KiB a minute.
make_run() {
    mkdir -p "$1"
    write_files "$1" "${9:-8}"
    awk -v k="$2" -v full="$3" -v high="$4" -v ml="${5:-0}" -v tl="${6:-0}" -v rl="${7:-0}" \
        -v pl="${8:-0}" -v at="${10:-$(($2 - 2))}" -v box="${11:-0}" \
        -v every="${12:-1}" -v dir="$1" '
    BEGIN {
        log_ = dir "/Game.log"; starts = dir "/starts.txt"; rss = dir "/rss.txt"
        srand(7)
        print "- Log: (CSRWorld::EnterState) Main menu" > log_
        for (r = 1; r <= k; r++) {
            f = r < full ? r / full : 1
            late = r > full ? r - full : 0
            files = 6 + int(2 * f) + (r >= 26)
            pooled = int((high - 3) * f) + (r >= at ? 3 : 0) + pl * int(late / every)
            if (box && r >= box) pooled += 3
            fx = int(50 + 60 * (r < full + 4 ? r / (full + 4) : 1))
            strings = r > 4 ? 35 : 30
            printf "- Log: (CSRWorld::BeginScene) Level %d%s begins: models %d, effects %d, " \
                   "textures %d, sprites 50, strings %d, streams %d; model files %d, " \
                   "pooled models %d, pooled effects %d\n",
                   (r - 1) % 4 + 1, r % 2 ? "" : " (bonus)", files + pooled + 6 + ml * late,
                   fx + 3 + ((r - 1) % 4 == 1 ? 3 : 0), 200 + 3 * files + tl * late, strings, 400 + 7 * fx, files, pooled,
                   fx > log_
            if (r % 4 == 0) print "- Log: (CSRWorld::EnterState) Main menu" > log_
            print (r - 1) * 45 + 5 > starts
        }
        # Samples every 20 s over a level start every 45 s: k x 3 / 4 minutes.
        for (t = 0; t <= k * 45; t += 20) {
            r = int((t - 5) / 45) + 1
            f = r < full ? r / full : 1
            late = t > (full - 1) * 45 + 5 ? (t - (full - 1) * 45 - 5) / 60 : 0
            printf "%d %d\n", t, 140000 + 16000 * f + 1500 * (r >= 26) + 600 * (r >= at) + \
                   400 * rand() + rl * late > rss
        }
    }'
}

# check NAME WANT ARGS...: WANT is "pass" or the reason the last line must name.
check() {
    local name=$1 want=$2 out rc
    shift 2
    make_run "$work/$name" "$@"
    out="$("$judge" "$work/$name")"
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

in_use="models stay in use between levels"
pools="a pool holds more than the rules allow"
totals="the engine's live totals grow between levels"
memory="resident memory grows"
growing="a pool grows at every level start"
# 40 level starts: 30 minutes.
check correct pass 40 10 83
check late-fill pass 40 18 83
# The late high in the middle of the later half's second half, the first read of a model file in
# the middle of its first: two steps of memory.
for at in 35 36 37; do
    check correct-high-at-$at pass 40 10 83 0 0 0 0 8 $at
    check late-fill-high-at-$at pass 40 18 83 0 0 0 0 8 $at
done
# Two new highs 7 starts apart in the later half: 12 of its 14 pairs rise by 3, the median too.
check correct-two-highs pass 40 10 80 0 0 0 0 8 34 27
check model-leak "$in_use; $totals" 40 10 60 1
check texture-leak "$totals" 40 10 60 0 1
check pool-leak "$pools; $growing" 40 10 70 0 0 0 1
# One pooled model more at every start, within the bound all the run; a texture leak beside it.
check pool-leak-in-bound "$growing" 40 10 50 0 0 0 1
check pool-and-texture-leak "$growing; $totals" 40 10 50 0 1 0 1
# Half of that: one more at every second start.
check pool-leak-half "$growing" 40 10 50 0 0 0 0.5
check pool-and-texture-leak-half "$growing; $totals" 40 10 50 0 1 0 0.5
# Leaks in steps, three pooled models every sixth or fifth start, at three lengths of run and
# with the steps moved: no pair of starts 6 apart rises by more than 3, and a new high comes at a
# sixth or a fifth of the starts.
for starts in 40 54 80; do
    for full in 10 13; do
        check pool-leak-every-6th-$starts-from-$full "$growing" $starts $full 30 0 0 0 3 8 "" "" 6
        check pool-leak-every-5th-$starts-from-$full "$growing" $starts $full 30 0 0 0 3 8 "" "" 5
    done
done
# Correct runs as long, and with two new highs of 3 elsewhere in the later half.
check correct-54 pass 54 10 83
check correct-80 pass 80 10 83
for highs in "22 29" "33 40" "21 27" "28 39"; do
    read -r a b <<<"$highs"
    check correct-two-highs-at-$a-$b pass 40 10 80 0 0 0 0 8 $a $b
done
check correct-two-highs-54 pass 54 10 80 0 0 0 0 8 52 45
check correct-two-highs-80 pass 80 12 80 0 0 0 0 8 44 71
check pool-high "$pools" 40 10 84
# The same run, with fewer transports in the bonus level of the rules it was played by.
check fewer-transports "$pools" 40 10 83 0 0 0 0 6
check memory-leak "$memory" 40 10 60 0 0 200
check memory-leak-late "$memory" 40 18 60 0 0 200
# 15 minutes are too short for a rate; the pools and the models in use are judged.
check short pass 20 5 83 0 0 3000
check short-model-leak "$in_use" 12 3 50 1
check short-pool-high "$pools" 12 3 84
exit $((failures > 0))
