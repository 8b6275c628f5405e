#!/usr/bin/env bash
# Scripted play of the built program folder, as a player meets it: Prepdesk, the main menu, a
# level won by shooting its aircraft down, a game ended through the options with an ASCII name,
# a game lost to a landed wolf with a GBK name typed into the edit box, the score table, and the
# window's close request. Runs under the X server of DISPLAY (scripts/xrun starts one).
#   play.sh BUILD_DIR
set -uo pipefail
export PLAY_BUILD="${1:?build folder}"
source "$(dirname "$0")/lib.sh"
trap play_cleanup EXIT

play_setup
play_tuning "$PLAY_SOURCE/tuning-play.txt"
display_before="$(playprobe display)" || fail "no display"
say "$display_before"

play_start
answer_prepdesk
wait_dialog mainmenu.ini newgame menu 120
click_button mainmenu.ini newgame

# Level 1: one slow aircraft, shot down with the mouse.
win_first_level() { # SHOT-PREFIX
    wait_for 60 "the HUD is up" radar_shown
    playprobe shot "$PLAY_ART/$1-hud.png"
    playprobe blank "$PLAY_ART/$1-hud.png" >/dev/null || fail "the HUD picture is blank"
    playprobe aim 150 || fail "the aircraft was not shot down"
    wait_dialog passscenedlg.ini okbtn "$1-pass"
    click_button passscenedlg.ini okbtn
    wait_dialog statisticdlg.ini okbtn "$1-statistics"
    click_button statisticdlg.ini okbtn
}

type_name() { # NAME (UTF-8)
    wait_dialog inputname.ini okbtn "name-$2"
    # The box starts with the default name; the caret stands after it.
    local i
    for i in 1 2 3 4 5 6; do press_key BackSpace; done
    playprobe bindkeys "$1" || fail "no keys for $1"
    focus_game
    xdotool type --delay 150 "$1"
    sleep 0.5
    playprobe shot "$PLAY_ART/name-$2-typed.png"
    press_key Return
    # Enter ends the dialog; its OK button does when a slow frame dropped the key.
    local until=$((SECONDS + 8))
    while dialog_shown inputname.ini okbtn >/dev/null; do
        if [ $SECONDS -ge $until ]; then
            say "Enter did not end the name dialog; its OK button is clicked"
            click_button inputname.ini okbtn
            break
        fi
        sleep 0.5
    done
    say "name $2 entered"
}

win_first_level game1
wait_for 60 "level 2 begins" log_has "Level 2 begins"
open_options options
click_away optiondlg.ini newgame
type_name "Tester" ascii
wait_dialog scoreboard.ini okbtn scores-ascii
click_button scoreboard.ini okbtn

# The new game: level 1 won again, then level 2 lost when its first wolf lands.
win_first_level game2
wait_dialog losedlg.ini okbtn lose 240
click_button losedlg.ini okbtn
wait_dialog statisticdlg.ini okbtn lose-statistics
click_button statisticdlg.ini okbtn
gbk_name="王小明"
type_name "$gbk_name" gbk
wait_dialog scoreboard.ini okbtn scores-gbk
click_button scoreboard.ini okbtn
wait_dialog mainmenu.ini newgame menu-again

close_game || fail "the game's exit code is not 0"
display_after="$(playprobe display)"
[ "$display_after" = "$display_before" ] ||
    fail "display not restored: before [$display_before] after [$display_after]"

# The log: no warning or error, and the flow in its order.
log="$PLAY_RUN/Game.log"
if grep -E '^- (Warning|Error|Critical Error): ' "$log"; then
    fail "the game log reports problems"
fi
flow="$(grep -oE '(Main menu|Playing|Level [0-9]+ begins|Level [0-9]+ (won|lost))' "$log" |
        paste -sd, -)"
want="Main menu,Playing,Level 1 begins,Level 1 won,Level 2 begins,Level 1 begins,Level 1 won"
want+=",Level 2 begins,Level 2 lost,Main menu"
[ "$flow" = "$want" ] || fail "the game's flow: $flow"
say "flow: $flow"

# The table: both names with the score of the won level.
score="$(grep -oE 'Level 1 won, score [0-9]+' "$log" | head -n 1 | grep -oE '[0-9]+$')"
[ -n "$score" ] && [ "$score" -gt 0 ] || fail "no score for the won level"
playprobe records "$PLAY_RUN/Records.dat" "Tester" "$score" || fail "Records.dat: ASCII name"
playprobe records "$PLAY_RUN/Records.dat" "$(printf '%s' "$gbk_name" | iconv -f UTF-8 -t GBK)" \
    "$score" >/dev/null || fail "Records.dat: GBK name"
play_passed "scripted play passed"
