#!/usr/bin/env bash
# Judges a soak run from its folder: Game.log, rss.txt (seconds since the first sample, resident
# KiB) and starts.txt (the second on the same clock at which each level start was seen).
#   soak-judge.sh RUN_DIR SAMPLE_SECONDS
# Prints the figures; when the run fails, the last line says why and the exit code is 1.
#
# Of the live totals, the model files read and the models and effects handed back wait for
# reuse. These pools grow to the most of each kind a level had alive at once, memory and the
# totals with them, and the score board keeps its rows from its first showing on. So:
# - At every level start the models in use (neither files nor pooled) are no more than at the
#   first: every model of the last level was handed back by then.
# - A run of 20 level starts or more is judged from its plateau: the first level start, after
#   the game was back at the menu, by which every pool has reached its highest of the run and
#   every level of the run has been started (memory rises the first time a scene is played). The
#   plateau must hold a quarter of the starts (5 at least) and two whole minutes,
#   else the pools are still filling and the run fails. On it, no start may have more of a
#   total than an earlier start of the plateau, with two objects of slack (ten streams: one
#   effect's worth), and each whole minute's peak memory keeps within 5% of its first whole
#   minute's.
# - A shorter run cannot see a plateau. Its memory is judged from the third minute on, its
#   totals between starts after the menu of which the earlier had as much pooled.
set -uo pipefail
run="${1:?run folder}"
sample="${2:?sample seconds}"
long_run=20
reasons=()

echo "--- live totals at each level's start"
grep -oE 'Level [0-9]+( \(bonus\))? begins: .*' "$run/Game.log" | sort | uniq -c
# The totals' verdict leaves "PLATEAU_START PLATEAU_SECONDS" for the memory's (0 0: none).
plateau_file="$(mktemp)"
trap 'rm -f "$plateau_file"' EXIT
grep -oE 'Main menu$|Level [0-9]+( \(bonus\))? begins: .*' "$run/Game.log" |
    awk -v long_run=$long_run -v starts="$run/starts.txt" -v out="$plateau_file" '
    function at(r, key) { return val[r, key] + 0 }
    function slack(t) { return total[t] == "streams" ? 10 : 2 }
    # The first level start after the game was back at the menu.
    /^Main menu$/ { if (++menus == 2) seen = k + 1; next }
    {
        k++
        level = $0; sub(/ begins: .*/, "", level); sub(/.* begins: /, "")
        if (!(level in first)) { first[level] = k; kinds++ }
        n = split($0, v, /[,;] /)
        for (i = 1; i <= n; i++) {
            key = v[i]; sub(/ [0-9]+$/, "", key); num = v[i]; sub(/.* /, "", num)
            val[k, key] = num
        }
    }
    END {
        print "0 0" > out; close(out)
        if (k == 0) { print "totals: no level started"; exit 1 }
        np = split("model files,pooled models,pooled effects", pool, ",")
        nt = split("models,effects,textures,sprites,strings,streams", total, ",")
        use1 = at(1, "models") - at(1, "model files") - at(1, "pooled models")
        for (r = 1; r <= k; r++) {
            use = at(r, "models") - at(r, "model files") - at(r, "pooled models")
            if (use > use1) {
                printf "totals: %d models in use at level start %d, %d at the first\n", use, r, use1
                bad = 1
            }
        }
        printf "%d level starts", k
        if (seen) printf ", back at the menu before start %d", seen
        printf "\n"
        printf "models in use at each level start: %d\n", use1
        if (k >= long_run) {
            from = seen ? seen : 1
            # A pool may start a level a little below its highest: effects still playing.
            plateau = from
            for (level in first) if (first[level] > plateau) plateau = first[level]
            printf "levels: %d kinds, the last started first at start %d\n", kinds, plateau
            for (p = 1; p <= np; p++) {
                high[p] = at(from, pool[p]); reached = from
                for (r = from + 1; r <= k; r++)
                    if (at(r, pool[p]) > high[p]) { high[p] = at(r, pool[p]); reached = r }
                if (reached > plateau) plateau = reached
                printf "%s: %d at the first start, up to %d from start %d\n",
                       pool[p], at(1, pool[p]), high[p], reached
            }
            seconds = -1
            for (i = 1; (getline line < starts) > 0; i++) if (i == plateau) seconds = line + 0
            need = int((k + 3) / 4) < 5 ? 5 : int((k + 3) / 4)
            if (k - plateau + 1 < need) {
                printf "pools: at their highest only from level start %d of %d, %d starts needed\n",
                       plateau, k, need
                print "-1 0" > out
                exit 2
            }
            printf "plateau: level starts %d..%d, from %d s on\n", plateau, k, seconds
            print plateau, seconds > out
            for (t = 1; t <= nt; t++) {
                lo = hi = at(plateau, total[t])
                for (r = plateau + 1; r <= k; r++) {
                    if (at(r, total[t]) > lo + slack(t)) {
                        printf "totals: %s %d at level start %d, %d at one before on the plateau\n",
                               total[t], at(r, total[t]), r, lo
                        bad = 1
                    }
                    if (at(r, total[t]) < lo) lo = at(r, total[t])
                    if (at(r, total[t]) > hi) hi = at(r, total[t])
                }
                printf "%s: %d at the first start, %d..%d on the plateau\n",
                       total[t], at(1, total[t]), lo, hi
            }
            exit bad
        }
        # Too few starts for a plateau: pairs of starts after the menu, the later no fuller.
        if (seen == 0 || seen > k) seen = k + 1
        for (r = seen + 1; r <= k; r++)
            for (s = seen; s < r; s++) {
                fuller = 1
                for (p = 1; p <= np; p++) if (at(s, pool[p]) < at(r, pool[p])) fuller = 0
                if (!fuller) continue
                pairs++
                for (t = 1; t <= nt; t++)
                    if (at(r, total[t]) > at(s, total[t]) + slack(t)) {
                        printf "totals: %s %d at level start %d, %d at start %d, as much pooled\n",
                               total[t], at(r, total[t]), r, at(s, total[t]), s
                        bad = 1
                    }
            }
        for (p = 1; p <= np; p++) {
            hi = 0
            for (r = 1; r <= k; r++) if (at(r, pool[p]) > hi) hi = at(r, pool[p])
            printf "%s: up to %d\n", pool[p], hi
        }
        printf "%d pairs of level starts compared, the later with no more pooled\n", pairs
        for (t = 1; t <= nt; t++) {
            lo = hi = at(1, total[t])
            for (r = 2; r <= k; r++) {
                if (at(r, total[t]) < lo) lo = at(r, total[t])
                if (at(r, total[t]) > hi) hi = at(r, total[t])
            }
            printf "%s: %d..%d, %d at the last start\n", total[t], lo, hi, at(k, total[t])
        }
        exit bad
    }'
case $? in
0) ;;
2) reasons+=("the pools are still filling") ;;
*) reasons+=("the engine's live totals grow between levels") ;;
esac
read -r plateau plateau_at <"$plateau_file"

echo "--- resident memory (seconds, KiB)"
cat "$run/rss.txt"
# A minute's peak is what it holds: a sample may fall between a dialog's images or a level's
# explosions. Minutes with samples over 40 s of them are judged: from the third one on, or from
# the first whole minute of the plateau; none while the pools are still filling.
from=2
if [ "$plateau" -gt 0 ]; then
    from=$(( (plateau_at + 59) / 60 ))
    [ "$from" -lt 2 ] && from=2
fi
awk -v sample="$sample" -v from="$from" -v plateau="$plateau" '
    { m = int($1 / 60); n[m]++; if (n[m] == 1 || $2 > peak[m]) peak[m] = $2; if (m > last) last = m }
    END {
        for (m = 2; m <= last; m++) {
            if (n[m] * sample < 40) continue
            printf "minute %d: up to %d KiB\n", m, peak[m]
            if (m < from || plateau < 0) continue
            if (base == "") { base = peak[m]; first = m }
            judged++
            if (lo == "" || peak[m] < lo) lo = peak[m]
            if (peak[m] > hi) hi = peak[m]
        }
        if (plateau < 0) { print "memory: not judged while the pools fill"; exit 0 }
        if (judged < 2) {
            printf "memory: too few minutes from minute %d on to judge\n", from
            exit plateau ? 2 : 0
        }
        printf "memory: %d KiB in minute %d%s, then minutes up to %d..%d KiB (%+.1f%%..%+.1f%%)\n",
               base, first, plateau ? " (the plateau)" : "", lo, hi,
               (lo - base) * 100 / base, (hi - base) * 100 / base
        if (hi > base * 1.05 || lo < base * 0.95) exit 1
    }' "$run/rss.txt"
case $? in
0) ;;
2) reasons+=("the pools are still filling") ;;
*) reasons+=("resident memory is not flat") ;;
esac

[ ${#reasons[@]} -eq 0 ] && exit 0
why="${reasons[0]}"
for r in "${reasons[@]:1}"; do why+="; $r"; done
echo "$why"
exit 1
