#!/usr/bin/env bash
# Judges a soak run from its folder: Game.log, rss.txt (seconds since the first sample, resident
# KiB), starts.txt (the second on the same clock at which each level start was seen), and the
# files the game read: AI.txt (the tuning rules, UTF-8), Scenes.txt (the level scenes) and
# models.txt (the model files of the package, one a line).
#   soak-judge.sh RUN_DIR
# Prints the figures; when the run fails, the last line says why and the exit code is 1.
#
# Of the live totals, the model files read and the models and effects handed back wait for
# reuse. A pool of one model name grows to the most of that model a level had alive at once, and
# a new high may come late in a run (airliners have no at-once limit). So each pool is judged
# against the most the rules allow at once, at every level start:
# - model files: every model file of the package;
# - pooled models: per object kind, from the tuning rules as each level's parameters use them
#   (aircraft and wolves at once, the bonus level's transports, landed wolves that lose a level,
#   the spawn intervals of airliners, distractors, wolves and shells and how long each lives),
#   and per scene model, the most of one name in one scene record;
# - pooled effects: the tracers of the bullets alive at the fastest gun's rate, and a blast for
#   each aircraft and shell alive at once.
# Boxes fall until they are shot, so what a level may hold of them grows with its time, and the
# bound with the longest level: a pool that leaks slowly stays under it. So a pool is also judged
# by its growth over the later half of the starts: the median of its rise between starts 6 apart
# is at most half of the 6, as new highs come seldom once the pools are full, and a leak raises
# every pair; and it reaches a new high at no more than a third of those starts, as a slow leak
# does at every start that it adds one, a correct run at the few that hold a new most of a kind
# (a run of fewer than 24 starts is not judged on it); and the later half lifts its high by 8 at
# the most: a correct run's new highs there are the few of rare events (an airliner more, a long
# level's boxes: three models at the most), as many in a long run as in a short one, where a leak
# lifts it in proportion to the starts, in steps at any spacing (three every sixth start: 9 or
# more over 20 starts).
# The models in use at a level start (neither files nor pooled) are no more than at the first.
# The other totals are compared between pairs of starts of one level (one scene) after the menu
# that read no more model files; those the pools hold (models, effects, streams) only where the
# earlier had as much pooled. Memory is judged as a rate, against a bound in KiB a minute, over
# the later half of the run, at least its last 10 minutes: the median of the slopes between each
# sample and the first one 2 minutes after it. A leak raises every pair; a pool's new high, or a
# model file read for the first time, is a step that raises only the pairs across it, a sixth of
# them at the most in 15 minutes, so that it takes four steps to move the median. A run shorter
# than twice the 10 minutes is not judged on memory.
set -uo pipefail
run="${1:?run folder}"
rate_bound=100     # KiB a minute
window_min=600     # seconds
lag=120            # seconds between the samples of a pair
pool_lag=6         # level starts between the two of a pair
pool_lift=8        # pooled models or effects the later half may add to the high
reasons=()

for f in Game.log rss.txt starts.txt AI.txt Scenes.txt models.txt; do
    [ -f "$run/$f" ] || { echo "no $f in the run"; exit 1; }
done

# The longest time from one level start to the next (the last to the last sample): what a
# level that keeps what it spawns (boxes fall until shot) may have spawned.
level_seconds="$(awk 'NR == FNR { last = $1; next } { if (n++) { d = $1 - prev; if (d > m) m = d }
                      prev = $1 } END { d = last - prev; if (d > m) m = d; print m + 0 }' \
                 "$run/rss.txt" "$run/starts.txt")"

echo "--- bounds of the pools"
bounds="$(awk -v level_s="$level_seconds" -v files="$(grep -c . "$run/models.txt")" '
    FILENAME ~ /AI.txt$/ {
        sub(/\r$/, ""); sub(/\/\/.*/, "")
        if (NF >= 1) t[$1] = NF >= 2 ? $2 + 0 : 0
        next
    }
    # Scenes.txt: the most of one model name in one record.
    /^[ \t]*[{]/ { delete inrec; next }
    /^[ \t]*model[ \t]/ { n = ++inrec[$2]; if (n > scene[$2]) scene[$2] = n; next }
    function lv(base, inc, lim, n, every,    x) {
        if (every < 1) every = 1
        x = base + inc * int(n / every)
        return x < lim ? x : lim
    }
    function floor_div(a, b) { return int(a / b) }
    END {
        levels = t["总关数"] < 1 ? 1 : t["总关数"]
        bonus = t["每隔几关出现奖励关"] > 0 ? t["奖励关飞机个数"] : 0
        for (L = 0; L < levels; L++) {
            a = lv(t["同时出现的敌机数量"], t["同时出现的敌机数量增量"], t["同时出现的敌机最大数量"], L)
            w = lv(t["同时跳伞的狼的个数"], t["同时跳伞的狼的个数增量"], t["同时跳伞的狼的最大个数"], L)
            d = lv(t["落地伞兵狼数量"], t["落地伞兵狼数量增量"], 1000, L, t["过几关增加一次落地伞兵狼数量"])
            v = lv(t["敌机飞行速度"], t["敌机飞行速度增量"], t["敌机飞行最大速度"], L)
            air = L + 1 >= t["开始出现特殊物品的关"] && \
                lv(t["特殊物品出现概率"], t["特殊物品出现概率增量"], t["特殊物品最大出现概率"], \
                   L + 1 - t["开始出现特殊物品的关"]) > 0
            puppy = L + 1 >= t["开始出现干扰物的关"] && \
                lv(t["干扰物的出现概率"], t["干扰物的出现概率增量"], t["干扰物的最大出现概率"], \
                   L + 1 - t["开始出现干扰物的关"], t["过几关增加一次干扰物的出现概率"]) > 0
            if (a > amax) amax = a
            if (w > wmax) wmax = w
            if (d > dmax) dmax = d
            if (air) { airon = 1; if (vair == "" || v < vair) vair = v }
            if (puppy) puppyon = 1
        }
        # An airliner flies at 0.8 of the speed at the slowest, from 500 units out along a turn
        # of 700 units radius to 450 or 600 units out: 1300 units at the most; shot down, it
        # falls for 4 s and its crash shows for 3 s. One is spawned every 5 s at the most.
        airliners = 0
        if (airon && vair > 0) {
            airliners = floor_div(1300 / (0.8 * vair) + 7, 5) + 1
            if (airliners > floor_div(level_s, 5) + 1) airliners = floor_div(level_s, 5) + 1
        }
        transports = amax > bonus ? amax : bonus
        # A box falls until it is shot: as many as the airliners of the longest level.
        boxes = airon ? floor_div(level_s, 5) + 1 : 0
        # A wolf falls 120 units at the most and a dead one lies 5 s; one drops every 2.5 s.
        slow = t["伞兵狼有伞时的下落速度"]
        if (t["伞兵狼无伞时的下落速度"] > 0 && t["伞兵狼无伞时的下落速度"] < slow)
            slow = t["伞兵狼无伞时的下落速度"]
        falling = slow > 0 ? floor_div(120 / slow + 5, 2.5) + 1 : 0
        wolves = wmax + dmax + falling
        # A distractor flies up to 10 s, leaves or falls and lies 5 s: 25 s, one every 6 s.
        puppies = puppyon ? floor_div(25, 6) + 1 : 0
        shells = t["爆炸炮时间间隔"] > 0 ? floor_div(6000, t["爆炸炮时间间隔"]) + 1 : 0
        for (m in scene) scenes += scene[m]
        # Each aircraft carries its crash model; the gun post has four models.
        models = transports + amax + airliners + (transports + airliners) + wolves + \
                 3 * boxes + 3 * puppies + shells + 4 + scenes
        fast = t["速射炮时间间隔"]
        if (t["散射炮时间间隔"] > 0 && (fast <= 0 || t["散射炮时间间隔"] < fast)) fast = t["散射炮时间间隔"]
        tracers = fast > 0 ? floor_div(6000, fast) + 1 : 0
        effects = tracers + transports + airliners + shells
        printf "model files: %d, the files of the package\n", files
        printf "pooled models: %d: transports %d, helicopters %d, airliners %d, crash models %d, " \
               "wolves %d, boxes 3 x %d, distractors 3 x %d, shells %d, gun post 4, scene models %d\n",
               models, transports, amax, airliners, transports + airliners, wolves, boxes,
               puppies, shells, scenes
        printf "pooled effects: %d: tracers %d, blasts %d\n", effects, tracers,
               transports + airliners + shells
        printf "BOUNDS %d %d %d\n", files, models, effects
    }' "$run/AI.txt" "$run/Scenes.txt")"
grep -v '^BOUNDS ' <<<"$bounds"
read -r _ bound_files bound_models bound_effects <<<"$(grep '^BOUNDS ' <<<"$bounds")"

echo "--- live totals at each level's start"
grep -oE 'Level [0-9]+( \(bonus\))? begins: .*' "$run/Game.log" | sort | uniq -c
grep -oE 'Main menu$|Level [0-9]+( \(bonus\))? begins: .*' "$run/Game.log" |
    awk -v bf="$bound_files" -v bm="$bound_models" -v be="$bound_effects" -v plag="$pool_lag" \
        -v lift="$pool_lift" '
    function at(r, key) { return val[r, key] + 0 }
    function slack(t) { return total[t] == "streams" ? 10 : 2 }
    # Totals that the pooled models and effects hold: models, effects and their streams.
    function held(t) { return total[t] ~ /^(models|effects|streams)$/ }
    # The first level start after the game was back at the menu.
    /^Main menu$/ { if (++menus == 2) seen = k + 1; next }
    {
        k++
        level[k] = $0; sub(/ begins: .*/, "", level[k])
        sub(/.* begins: /, "")
        n = split($0, v, /[,;] /)
        for (i = 1; i <= n; i++) {
            key = v[i]; sub(/ [0-9]+$/, "", key); num = v[i]; sub(/.* /, "", num)
            val[k, key] = num
        }
    }
    END {
        if (k == 0) { print "totals: no level started"; exit 1 }
        np = split("model files,pooled models,pooled effects", pool, ",")
        bound[1] = bf; bound[2] = bm; bound[3] = be
        nt = split("models,effects,textures,sprites,strings,streams", total, ",")
        use1 = at(1, "models") - at(1, "model files") - at(1, "pooled models")
        for (r = 1; r <= k; r++) {
            use = at(r, "models") - at(r, "model files") - at(r, "pooled models")
            if (use > use1) {
                printf "models: %d in use at level start %d, %d at the first\n", use, r, use1
                inuse = 1
            }
        }
        printf "%d level starts", k
        if (seen) printf ", back at the menu before start %d", seen
        printf "\n"
        printf "models in use at each level start: %d\n", use1
        for (p = 1; p <= np; p++) {
            hi = 0; reached = 0
            for (r = 1; r <= k; r++) if (at(r, pool[p]) > hi) { hi = at(r, pool[p]); reached = r }
            printf "%s: up to %d from start %d, bound %d\n", pool[p], hi, reached, bound[p]
            if (hi > bound[p]) {
                printf "pools: %s %d at level start %d, more than the rules allow (%d)\n",
                       pool[p], hi, reached, bound[p]
                over = 1
            }
            # Growth between starts the lag apart over the later half of the starts: a leak
            # grows every pair, a new high only the pairs across it.
            m = 0
            for (r = k - int(k / 2) + 1; r + plag <= k; r++)
                g[m++] = at(r + plag, pool[p]) - at(r, pool[p])
            if (m < plag) continue
            for (i = 1; i < m; i++)
                for (j = i; j > 0 && g[j - 1] > g[j]; j--) {
                    x = g[j]; g[j] = g[j - 1]; g[j - 1] = x
                }
            rise = m % 2 ? g[(m - 1) / 2] : (g[m / 2 - 1] + g[m / 2]) / 2
            # The starts of the later half above every start before them.
            highs = 0
            top = at(1, pool[p])
            for (r = 2; r <= k; r++) {
                if (at(r, pool[p]) > top && r > k - int(k / 2))
                    highs++
                if (at(r, pool[p]) > top)
                    top = at(r, pool[p])
            }
            printf "%s: %+g over %d level starts, the median over the later half; " \
                   "a new high at %d of its %d starts\n", pool[p], rise, plag, highs, int(k / 2)
            if (rise > plag / 2) {
                printf "pools: %s grow by %g every %d level starts\n", pool[p], rise, plag
                growing = 1
            }
            if (highs * 3 > int(k / 2)) {
                printf "pools: %s reach a new high at %d of the last %d level starts\n",
                       pool[p], highs, int(k / 2)
                growing = 1
            }
            # How far the later half lifts the high of the first: a leak in steps at any
            # spacing lifts it in proportion to the starts, the new highs of a correct run by a
            # few steps whatever its length.
            before = 0
            for (r = 1; r <= k - int(k / 2); r++)
                if (at(r, pool[p]) > before)
                    before = at(r, pool[p])
            printf "%s: the later half lifts the high by %d, allowed %d\n", pool[p], hi - before,
                   lift
            if (hi - before > lift) {
                printf "pools: %s rise by %d over the last %d level starts\n", pool[p],
                       hi - before, int(k / 2)
                growing = 1
            }
        }
        # Pairs of starts of one level (one scene) after the menu: no total grows, of those the
        # pools hold when the later has no more pooled, of the others when it has read no more
        # model files.
        if (seen == 0 || seen > k) seen = k + 1
        for (r = seen + 1; r <= k; r++)
            for (s = seen; s < r; s++) {
                if (level[s] != level[r]) continue
                fuller = 1
                for (p = 1; p <= np; p++) if (at(s, pool[p]) < at(r, pool[p])) fuller = 0
                if (at(s, "model files") < at(r, "model files")) continue
                pairs++
                if (fuller) fullpairs++
                for (t = 1; t <= nt; t++)
                    if ((fuller || !held(t)) && at(r, total[t]) > at(s, total[t]) + slack(t)) {
                        printf "totals: %s %d at level start %d, %d at start %d, as much %s\n",
                               total[t], at(r, total[t]), r, at(s, total[t]), s,
                               held(t) ? "pooled" : "read"
                        grown = 1
                    }
            }
        printf "%d pairs of starts of one level compared, %d of them with no more pooled\n",
               pairs, fullpairs
        for (t = 1; t <= nt; t++) {
            lo = hi = at(1, total[t])
            for (r = 2; r <= k; r++) {
                if (at(r, total[t]) < lo) lo = at(r, total[t])
                if (at(r, total[t]) > hi) hi = at(r, total[t])
            }
            printf "%s: %d..%d, %d at the last start\n", total[t], lo, hi, at(k, total[t])
        }
        exit growing * 8 + inuse * 4 + over * 2 + grown
    }'
verdict=$?
[ $((verdict & 4)) -ne 0 ] && reasons+=("models stay in use between levels")
[ $((verdict & 2)) -ne 0 ] && reasons+=("a pool holds more than the rules allow")
[ $((verdict & 8)) -ne 0 ] && reasons+=("a pool grows at every level start")
[ $((verdict & 1)) -ne 0 ] && reasons+=("the engine's live totals grow between levels")

echo "--- resident memory (seconds, KiB)"
cat "$run/rss.txt"
awk -v bound="$rate_bound" -v window="$window_min" -v lag="$lag" '
    { t[n] = $1; m[n] = $2; n++ }
    END {
        if (n < 2 || t[n - 1] < 2 * window) {
            printf "memory: not judged, %d s of samples (%d needed)\n", n ? t[n - 1] : 0, 2 * window
            exit 0
        }
        from = t[n - 1] / 2
        if (t[n - 1] - from < window) from = t[n - 1] - window
        for (i = 0; t[i] < from; i++) {}
        # Each sample with the first one at least the lag after it (KiB a minute).
        k = 0
        for (j = i; i < n; i++) {
            while (j < n && t[j] < t[i] + lag) j++
            if (j == n) break
            s[k++] = (m[j] - m[i]) * 60 / (t[j] - t[i])
        }
        for (g = int(k / 2); g > 0; g = int(g / 2))
            for (a = g; a < k; a++) {
                x = s[a]
                for (h = a; h >= g && s[h - g] > x; h -= g) s[h] = s[h - g]
                s[h] = x
            }
        rate = k % 2 ? s[(k - 1) / 2] : (s[k / 2 - 1] + s[k / 2]) / 2
        printf "memory: %+.1f KiB a minute from %d s on, the median of %d pairs %d s apart, " \
               "bound %d\n", rate, from, k, lag, bound
        exit rate > bound
    }' "$run/rss.txt" || reasons+=("resident memory grows")

[ ${#reasons[@]} -eq 0 ] && exit 0
why="${reasons[0]}"
for r in "${reasons[@]:1}"; do why+="; $r"; done
echo "$why"
exit 1
