#!/usr/bin/env bash
# Scripted play for a long time: crowded levels played with the gun firing and turning, each
# ended by its dialogs; every game lost after a few levels, its name entered, the score board
# and the menu shown, a new game started. The game's resident memory is sampled at a fixed
# period and the engine's live totals that the game logs at each level's start are compared
# between levels.
#   soak.sh BUILD_DIR MINUTES [SAMPLE_SECONDS]
# Fails when the peak memory of a minute after the first two leaves a 5% band around the third
# minute's, when the live totals at the levels' starts grow other than by
# the pools of released objects filling (below), or when the game does not end with 0 on the
# close request.
set -uo pipefail
export PLAY_BUILD="${1:?build folder}"
minutes="${2:?minutes}"
sample="${3:-60}"
source "$(dirname "$0")/lib.sh"
trap play_cleanup EXIT

play_setup
play_tuning "$PLAY_SOURCE/tuning-soak.txt"
play_start
answer_prepdesk
wait_dialog mainmenu.ini newgame menu 120

rss_file="$PLAY_RUN/rss.txt"
: >"$rss_file"
# Samples carry the seconds since the first one, so a slow machine does not stretch the time.
(
    start=$SECONDS
    next=0
    while kill -0 "$GAME_PID" 2>/dev/null; do
        rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$GAME_PID/status" 2>/dev/null)
        [ -n "$rss" ] && echo "$((SECONDS - start)) $rss" >>"$rss_file"
        next=$((next + sample))
        while [ $((SECONDS - start)) -lt $next ] && kill -0 "$GAME_PID" 2>/dev/null; do
            sleep 1
        done
    done
) &
sampler=$!

deadline=$((SECONDS + $(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 }')))
levels=0

ends() { grep -cE 'Level [0-9]+ (won|lost)' "$PLAY_RUN/Game.log" 2>/dev/null || true; }
level_up() { [ "$(grep -c ' begins: ' "$PLAY_RUN/Game.log" 2>/dev/null)" -gt "$(ends)" ]; }

# Plays until the level ends: the gun fires and turns, now and then it looks up or down.
play_level() {
    local before until=$((SECONDS + 600))
    before=$(ends)
    xdotool mousedown 1
    local step=0
    while [ "$(ends)" -eq "$before" ]; do
        [ $SECONDS -ge $until ] && fail "level $((levels + 1)) did not end in 10 minutes"
        kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended during play"
        case $((step % 8)) in
        0) xdotool mousemove_relative -- 40 -15 ;;
        4) xdotool mousemove_relative -- 40 15 ;;
        *) xdotool mousemove_relative -- 40 0 ;;
        esac
        step=$((step + 1))
        sleep 0.2
    done
    xdotool mouseup 1
    levels=$((levels + 1))
    say "level $levels ended: $(grep -oE 'Level [0-9]+( \(bonus\))? (won|lost)' \
        "$PLAY_RUN/Game.log" | tail -n 1), resident $(awk '/^VmRSS:/ { print $2 }' \
        "/proc/$GAME_PID/status" 2>/dev/null) KiB"
}

# The dialogs at a level's end: pass, redo or lose with the statistics, the win dialog.
after_level() {
    local until=$((SECONDS + 240))
    while :; do
        local d
        for d in passscenedlg redoscenedlg losedlg windlg; do
            if dialog_shown "$d.ini" okbtn >/dev/null; then
                click_away "$d.ini" okbtn
                if [ "$d" != windlg ]; then
                    wait_dialog statisticdlg.ini okbtn statistics
                    click_away statisticdlg.ini okbtn
                fi
                [ "$d" = losedlg ] || [ "$d" = windlg ] && through_to_menu && return 1
                return 0
            fi
        done
        [ $SECONDS -ge $until ] && fail "no dialog after the level"
        sleep 0.5
    done
}

click_button mainmenu.ini newgame
while :; do
    wait_for 60 "level $((levels + 1)) is up" level_up
    sleep 3
    play_level
    # A game lost (or won) goes through the name and the score board back to the menu.
    if ! after_level; then
        [ $SECONDS -ge "$deadline" ] && break
        click_button mainmenu.ini newgame
        continue
    fi
    [ $SECONDS -ge "$deadline" ] && break
done
say "$levels levels played, $PLAY_NAMES names entered"

close_game || fail "the game's exit code is not 0"
kill "$sampler" 2>/dev/null

echo "--- resident memory (seconds, KiB)"
cat "$rss_file"
# A minute's peak is what it holds: a sample may fall between a dialog's images or a level's
# explosions. Minutes from the third on with samples over 40 s of them are judged against it.
awk -v sample="$sample" '
    { m = int($1 / 60); n[m]++; if (n[m] == 1 || $2 > peak[m]) peak[m] = $2; if (m > last) last = m }
    END {
        for (m = 2; m <= last; m++) {
            if (n[m] * sample < 40) continue
            if (base == "") { base = peak[m]; from = m }
            judged++
            if (lo == "" || peak[m] < lo) lo = peak[m]
            if (peak[m] > hi) hi = peak[m]
            printf "minute %d: up to %d KiB\n", m, peak[m]
        }
        if (judged < 2) { print "memory: too few minutes after the second to judge"; exit 0 }
        printf "memory: %d KiB in minute %d, then minutes up to %d..%d KiB (%+.1f%%..%+.1f%%)\n",
               base, from, lo, hi, (lo - base) * 100 / base, (hi - base) * 100 / base
        if (hi > base * 1.05 || lo < base * 0.95) exit 1
    }' "$rss_file" || fail "resident memory is not flat"

echo "--- live totals at each level's start"
grep -oE 'Level [0-9]+( \(bonus\))? begins: .*' "$PLAY_RUN/Game.log" | sort | uniq -c
# Of the totals, the model files read and the models and effects handed back wait for reuse:
# the model files grow once per kind of model, the pools to the most a level had alive at once,
# and the score board keeps its rows from its first showing on. A leak shows in two ways: more
# models in use at a level's start than at the first one (every model of the last level was
# handed back by then), or, once the game has been back at the menu, a level that starts with
# more than an earlier one whose pools held as much (two objects of slack, ten streams: one
# effect's worth). A long run (20 level starts or more) must also see its pools stop rising in
# its first half (a rare busier level may still add a twentieth).
grep -oE 'Main menu$|Level [0-9]+( \(bonus\))? begins: .*' "$PLAY_RUN/Game.log" |
    sed 's/.*begins: //' | awk '
    function at(r, key) { return val[r, key] + 0 }
    # The first level start after the game was back at the menu.
    /^Main menu$/ { if (++menus == 2) seen = k + 1; next }
    {
        k++
        n = split($0, v, /[,;] /)
        for (i = 1; i <= n; i++) {
            key = v[i]; sub(/ [0-9]+$/, "", key); num = v[i]; sub(/.* /, "", num)
            val[k, key] = num
        }
    }
    END {
        if (k == 0) { print "totals: no level started"; exit 1 }
        if (seen == 0 || seen > k) seen = k + 1
        np = split("model files,pooled models,pooled effects", pool, ",")
        nt = split("models,effects,textures,sprites,strings,streams", total, ",")
        use1 = at(1, "models") - at(1, "model files") - at(1, "pooled models")
        for (r = 1; r <= k; r++) {
            use = at(r, "models") - at(r, "model files") - at(r, "pooled models")
            if (use > use1) {
                printf "totals: %d models in use at level start %d, %d at the first\n", use, r, use1
                bad = 1
            }
            for (p = 1; p <= np; p++) {
                if (r == 1 || at(r, pool[p]) > high[p]) high[p] = at(r, pool[p])
                if (r == int(k / 2)) half[p] = high[p]
            }
            for (s = seen; s < r; s++) {
                fuller = 1
                for (p = 1; p <= np; p++) if (at(s, pool[p]) < at(r, pool[p])) fuller = 0
                if (!fuller) continue
                pairs++
                for (t = 1; t <= nt; t++) {
                    slack = total[t] == "streams" ? 10 : 2
                    if (at(r, total[t]) > at(s, total[t]) + slack) {
                        printf "totals: %s %d at level start %d, %d at start %d with as much pooled\n",
                               total[t], at(r, total[t]), r, at(s, total[t]), s
                        bad = 1
                    }
                }
            }
        }
        printf "%d level starts, back at the menu before start %d\n", k, seen
        printf "models in use at each level start: %d\n", use1
        for (p = 1; p <= np; p++) {
            printf "%s: up to %d", pool[p], high[p]
            if (k >= 20) {
                printf " (%d in the first half)", half[p]
                if (high[p] > half[p] + 2 + half[p] / 20) { printf ": still rising"; bad = 1 }
            }
            printf "\n"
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
    }' || fail "the engine's live totals grow between levels"
if grep -E '^- (Error|Critical Error): ' "$PLAY_RUN/Game.log"; then
    fail "the game log reports errors"
fi
say "soak passed"
