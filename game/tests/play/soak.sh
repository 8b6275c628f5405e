#!/usr/bin/env bash
# Scripted play for a long time: crowded levels played with the gun firing and turning, each
# ended by its dialogs; every game lost after a few levels, its name entered, the score board
# and the menu shown, a new game started. The game's resident memory is sampled at a fixed
# period, and the engine's live totals that the game logs at each level's start are kept.
#   soak.sh BUILD_DIR MINUTES [SAMPLE_SECONDS]
# soak-judge.sh has the rules: a long run fails when resident memory grows at more than its
# bound or a pool of released objects grows at every level start, and any run when a pool holds
# more than the tuning rules allow, models stay in use between levels or the totals grow. A short run (game_soak_short) can judge
# only what it sees at once: the models in use at each level start, the pools' bounds, no error
# line in the game log, no sanitizer report, and the game's end with 0 on the close request.
set -uo pipefail
export PLAY_BUILD="${1:?build folder}"
minutes="${2:?minutes}"
sample="${3:-60}"
source "$(dirname "$0")/lib.sh"
trap play_cleanup EXIT

play_setup
play_tuning "$PLAY_SOURCE/tuning-soak.txt"
# What the judge reads of the game's files: the tuning rules, the level scenes, the model files.
pck="$PLAY_RUN/Pellowick_EN_1.pck"
"$PCKTOOL" cat "$pck" 'AI\AI.txt' | iconv -f GBK -t UTF-8 >"$PLAY_RUN/AI.txt" || fail "no AI.txt"
"$PCKTOOL" cat "$pck" 'Models\Scenes\Scenes.txt' >"$PLAY_RUN/Scenes.txt" || fail "no Scenes.txt"
"$PCKTOOL" list "$pck" | cut -f 1 | grep -iE '\.mod$' >"$PLAY_RUN/models.txt" ||
    fail "no model files"
play_start
answer_prepdesk
wait_dialog mainmenu.ini newgame menu 120

rss_file="$PLAY_RUN/rss.txt"
starts_file="$PLAY_RUN/starts.txt"
: >"$rss_file"
: >"$starts_file"
# Samples and level starts carry the seconds since the first sample, so a slow machine does not
# stretch the time.
start=$SECONDS
(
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

# The dialogs at a level's end: pass, redo or lose with the statistics, the win dialog. A pass
# is followed by the next level or, after the last level, by the win dialog: only that is looked
# for then, as the screen shows the answered dialogs until the next level draws.
after_level() {
    local until=$((SECONDS + 240)) passed=0 dialogs="passscenedlg redoscenedlg losedlg windlg"
    while :; do
        [ $passed = 1 ] && level_up && return 0
        [ $passed = 1 ] && dialogs=windlg
        local d
        for d in $dialogs; do
            if dialog_shown "$d.ini" okbtn >/dev/null; then
                click_away "$d.ini" okbtn
                if [ "$d" != windlg ]; then
                    wait_dialog statisticdlg.ini okbtn statistics
                    click_away statisticdlg.ini okbtn
                fi
                [ "$d" = losedlg ] || [ "$d" = windlg ] && through_to_menu && return 1
                [ "$d" = passscenedlg ] && passed=1 && continue 2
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
    echo "$((SECONDS - start))" >>"$starts_file"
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

"$PLAY_SOURCE/soak-judge.sh" "$PLAY_RUN" | tee "$PLAY_RUN/judged.txt"
[ "${PIPESTATUS[0]}" -eq 0 ] || fail "$(tail -n 1 "$PLAY_RUN/judged.txt")"
play_passed "soak passed"
