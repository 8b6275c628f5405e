#!/usr/bin/env bash
# Scripted play for a long time: crowded levels played with the gun firing and turning, each
# ended by its dialogs, every few levels the way out through the options and back through the
# menu. The game's resident memory is sampled at a fixed period and the engine's live totals
# that the game logs at each level's start are compared between levels.
#   soak.sh BUILD_DIR MINUTES [SAMPLE_SECONDS]
# Fails when memory after the first two minutes leaves a 5% band around its value then (with at
# least three samples after it), when a level starts with more live objects than the same level
# did before, or when the game does not end with 0 on the close request.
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
(
    t=0
    while kill -0 "$GAME_PID" 2>/dev/null; do
        rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$GAME_PID/status" 2>/dev/null)
        [ -n "$rss" ] && echo "$t $rss" >>"$rss_file"
        sleep "$sample"
        t=$((t + sample))
    done
) &
sampler=$!

deadline=$((SECONDS + $(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 }')))
levels=0

ends() { grep -cE 'Level [0-9]+ (won|lost)' "$PLAY_RUN/Game.log" 2>/dev/null || true; }
level_up() { [ "$(grep -c ' begins: ' "$PLAY_RUN/Game.log" 2>/dev/null)" -gt "$(ends)" ]; }

# Plays until the level ends: the gun fires and turns, now and then it looks up or down.
play_level() {
    local before
    before=$(ends)
    xdotool mousedown 1
    local step=0
    while [ "$(ends)" -eq "$before" ]; do
        [ $SECONDS -ge $((deadline + 240)) ] && fail "a level did not end"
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
    if after_level; then
        # Every fourth level, and at the end, the game is left through the options.
        [ $((levels % 4)) -ne 0 ] && [ $SECONDS -lt "$deadline" ] && continue
        sleep 2
        open_options options
        click_away optiondlg.ini exit
        through_to_menu
    fi
    [ $SECONDS -ge "$deadline" ] && break
    click_button mainmenu.ini newgame
done
say "$levels levels played, $PLAY_NAMES names entered"

close_game || fail "the game's exit code is not 0"
kill "$sampler" 2>/dev/null

echo "--- resident memory (seconds, KiB)"
cat "$rss_file"
awk -v from=120 '
    $1 >= from && base == "" { base = $2; at = $1 }
    base != "" { n++; if ($2 > max) max = $2; if (min == "" || $2 < min) min = $2 }
    END {
        if (n < 4) { print "memory: too few samples after " from " s to judge"; exit 0 }
        printf "memory: %d KiB at %d s, then %d..%d KiB (%+.1f%%..%+.1f%%)\n", base, at, min, max,
               (min - base) * 100 / base, (max - base) * 100 / base
        if (max > base * 1.05 || min < base * 0.95) exit 1
    }' "$rss_file" || fail "resident memory is not flat"

echo "--- live totals at each level's start"
grep -oE 'Level [0-9]+( \(bonus\))? begins: .*' "$PLAY_RUN/Game.log" | sort | uniq -c
# Released models and effects wait in pools for reuse, so the totals rise until the pools hold
# what the busiest level needed; a leak keeps them rising. The second half of the run may not
# start a level with more than the first half did (two of a kind of slack for a busier level).
grep -oE 'Level [0-9]+( \(bonus\))? begins: .*' "$PLAY_RUN/Game.log" | sed 's/.*begins: //' | awk '
    { line[NR] = $0 }
    END {
        if (NR < 6) { print "totals: " NR " level starts, too few to judge"; exit 0 }
        half = int(NR / 2)
        for (r = 1; r <= NR; r++) {
            n = split(line[r], v, ", ")
            for (i = 1; i <= n; i++) {
                split(v[i], kv, " "); name[i] = kv[1]; val = kv[2] + 0
                if (r <= half) { if (val > first[i]) first[i] = val }
                else if (val > second[i]) second[i] = val
            }
        }
        for (i = 1; i <= n; i++) {
            printf "%s: up to %d in the first half, %d in the second\n", name[i], first[i], second[i]
            if (half > 0 && second[i] > first[i] + 2) bad = 1
        }
        exit bad
    }' || fail "the engine's live totals grow between levels"
if grep -E '^- (Error|Critical Error): ' "$PLAY_RUN/Game.log"; then
    fail "the game log reports errors"
fi
say "soak passed"
