#!/usr/bin/env bash
# The window's close request while a dialog is up ends the game at once: within a few seconds,
# exit code 0, no error line in the game log, nothing drawn through a device whose window is
# gone (no shader or program line in the logs), the score in the table exactly once, no
# sanitizer report. One case a run:
#   close.sh BUILD_DIR menu|options|pass|statistics|redo|lose|name|board|win
# The case reached closes at the pass dialog: the table keeps level 2 as reached. The case typed
# closes in the name dialog after a name wider than its box was typed, "Zoë" and 27 W: the table
# holds it whole, with "Zoe" (ë has no GBK form, so its plain letter is typed).
# The case prepdesk ends the game with a terminate signal while Prepdesk is up: Prepdesk ends too.
#   close.sh BUILD_DIR prepdesk
# A hang-up, interrupt or terminate signal is a close request like the window's, in play (level 2
# after level 1 won) or in a dialog; terminate and hang-up sent together, as a session's end
# sends them, are one:
#   close.sh BUILD_DIR sigterm-play|sigint-play|sighup-play|sigterm-pass|sigint-options|sighup-pass
#   close.sh BUILD_DIR sigterm_hup-play
# The game started as a player starts it, from an interactive bash in a terminal, ends as a close
# when that terminal is closed (its hang-ups come twice), in play or in a dialog:
#   close.sh BUILD_DIR pty-play|pty-pass
# The case paused plays level 2 for 8 s, opens the pause menu with Escape and sends one close
# request 3 s later; with a count, that many runs in a row, each a game under an X server of its
# own.
#   close.sh BUILD_DIR paused [COUNT]
# The X server killed (a session's end, a dropped remote desktop, a crashed server) is a close:
# in play, in a dialog or while Prepdesk is up, the game (and Prepdesk) are gone within 2 s, any
# exit code, the score in the table once. The game's window destroyed by another client in play
# is a close as well:
#   close.sh BUILD_DIR xend-play|xend-pass|xend-prepdesk|destroyed-play
set -uo pipefail
export PLAY_BUILD="${1:?build folder}"
case="${2:?case}"
if [ "$case" = paused ] && [ "${3:-1}" -gt 1 ]; then
    xrun="$(dirname "$0")/../../../scripts/xrun"
    for run in $(seq "$3"); do
        echo "--- run $run of $3"
        "$xrun" "$0" "$1" paused || exit 1
    done
    exit 0
fi
signal=""
case "$case" in sig*-*) signal="${case%%-*}" signal="${signal#sig}" case="${case#*-}" ;; esac
ending=""
case "$case" in xend-*|destroyed-*) ending="${case%%-*}" case="${case#*-}" ;; esac
terminal=""
case "$case" in pty-*) terminal=1 case="${case#pty-}" ;; esac
source "$(dirname "$0")/lib.sh"
trap play_cleanup EXIT

play_setup
tuning="$PLAY_RUN/tuning.txt"
cp "$PLAY_SOURCE/tuning-play.txt" "$tuning"
# redo: two lives, so the lost level is played again; win: one level, so winning it ends the game.
[ "$case" = redo ] && sed -i 's/^生命数 1$/生命数 2/' "$tuning"
[ "$case" = win ] && sed -i 's/^总关数 3$/总关数 1/' "$tuning"
# paused: no wolves, so that nothing ends level 2 while it is played.
[ "$case" = paused ] && sed -i 's/^同时跳伞的狼的个数增量 3$/同时跳伞的狼的个数增量 0/' "$tuning"
play_tuning "$tuning"

# The game ends this many seconds after the close at the latest (paused: ten runs in a row on a
# busy machine; a request lost stays lost far longer).
close_limit=8
[ "$case" = paused ] && close_limit=15

# Cases that signal the game while Prepdesk is up start it bare, as the game's own child.
case "$case" in prepdesk*) PLAY_WATCH_PREPDESK=0 ;; esac
if [ -n "$terminal" ]; then play_start_in_terminal; else play_start; fi
# Running, not a zombie that nobody has reaped yet.
running() { [ -r "/proc/$1/stat" ] && ! grep -qE '^[0-9]+ \(.*\) Z' "/proc/$1/stat"; }
# Fails unless every process named is gone within SECONDS of now.
gone_within() { # SECONDS WHAT PID...
    local end=$((${EPOCHREALTIME/./} + $1 * 1000000)) what=$2 p
    shift 2
    for p in "$@"; do
        while running "$p"; do
            [ "${EPOCHREALTIME/./}" -ge "$end" ] && fail "$what still runs ${1}s later"
            sleep 0.05
        done
    done
}
end_x_server() {
    [ -n "${XRUN_SERVER_PID:-}" ] || fail "no X server of the run's own to end"
    say "the X server is killed"
    kill -KILL "$XRUN_SERVER_PID"
}
if [ "$case" = prepdesk ]; then
    wait_for 120 "Prepdesk is up" has_window 'Prepdesk'
    child="$(pgrep -P "$GAME_PID" -x Prepdesk)"
    [ -n "$child" ] || fail "Prepdesk is not the game's child"
    if [ "$ending" = xend ]; then
        end_x_server
        gone_within 2 "Prepdesk or the game" "$child" "$GAME_PID"
        GAME_PID=""
        play_passed "the X server's end ended Prepdesk and the game"
        exit 0
    fi
    kill -TERM "$GAME_PID"
    gone_within 20 "Prepdesk or the game, after the terminate signal," "$child" "$GAME_PID"
    GAME_PID=""
    has_window 'Prepdesk' && fail "Prepdesk's window stays"
    play_passed "the terminate signal ended the game and Prepdesk"
    exit 0
fi
answer_prepdesk
wait_dialog mainmenu.ini newgame menu 120

# Level 1 won (one slow aircraft), up to its pass dialog.
to_pass() {
    click_button mainmenu.ini newgame
    wait_for 60 "the HUD is up" radar_shown
    playprobe aim 150 || fail "the aircraft was not shot down"
    wait_dialog passscenedlg.ini okbtn pass
}
to_statistics() {
    to_pass
    click_button passscenedlg.ini okbtn
    wait_dialog statisticdlg.ini okbtn statistics
}
# Level 2 lost when its first wolf lands.
to_level_end() { # FILE
    to_statistics
    click_button statisticdlg.ini okbtn
    wait_dialog "$1" okbtn "${1%.ini}" 240
}
to_name() {
    to_level_end losedlg.ini
    click_button losedlg.ini okbtn
    wait_dialog statisticdlg.ini okbtn lose-statistics
    click_button statisticdlg.ini okbtn
    wait_dialog inputname.ini okbtn name
}

scored=1
ws="WWWWWWWWWWWWWWWWWWWWWWWWWWW"
typed="Zoë $ws"
case "$case" in
    menu) scored=0 ;;
    options)
        to_statistics
        click_button statisticdlg.ini okbtn
        wait_for 60 "level 2 begins" log_has "Level 2 begins"
        open_options options ;;
    paused)
        to_statistics
        click_button statisticdlg.ini okbtn
        wait_for 60 "level 2 begins" log_has "Level 2 begins"
        # The gun turns as a player turns it: the pointer is put back after every move.
        for i in $(seq 8); do
            xdotool mousemove_relative -- $((i % 2 ? 30 : -30)) $((i % 4 < 2 ? 8 : -8))
            sleep 0.5
        done
        open_options paused
        sleep 3 ;;
    pass) to_pass ;;
    play)
        to_statistics
        click_button statisticdlg.ini okbtn
        wait_for 60 "level 2 begins" log_has "Level 2 begins"
        sleep 2 ;;
    statistics) to_statistics ;;
    redo) to_level_end redoscenedlg.ini ;;
    lose) to_level_end losedlg.ini ;;
    name) to_name ;;
    board)
        to_name
        focus_game
        xdotool type --delay 150 "X"
        press_key Return
        wait_dialog scoreboard.ini okbtn board ;;
    win)
        to_statistics
        click_button statisticdlg.ini okbtn
        wait_dialog windlg.ini okbtn win ;;
    reached) to_pass ;;
    typed)
        to_name
        for i in 1 2 3 4 5 6; do press_key BackSpace; done
        playprobe bindkeys "$typed" || fail "no keys for $typed"
        focus_game
        xdotool type --delay 150 "$typed"
        sleep 0.5
        playprobe shot "$PLAY_ART/name-typed.png" ;;
    *) fail "no case $case" ;;
esac

if [ -n "$terminal" ]; then
    close_terminal "$close_limit"
elif [ "$ending" = xend ]; then
    end_x_server
    gone_within 2 "the game" "$GAME_PID"
    wait "$GAME_PID"
    rc=$?
    # 1: the close had not ended the game when it was ended without it (a busy machine).
    say "the game ended with $rc"
    GAME_PID=""
elif [ "$ending" = destroyed ]; then
    say "the game's window destroyed by another client"
    for w in $(windows_named 'Pellowick' visible); do
        playprobe destroy "$w" || fail "the window $w was not destroyed"
    done
    wait_game_end "after its window was destroyed" "$close_limit"
    rc=$?
    say "the game ended with $rc"
    [ "$rc" = 0 ] || fail "the game's exit code is not 0"
elif [ -n "$signal" ]; then
    say "signal ${signal//_/ and }"
    for s in ${signal//_/ }; do kill -"$s" "$GAME_PID"; done
    wait_game_end "after the signal" "$close_limit"
    rc=$?
    say "the game ended with $rc"
    [ "$rc" = 0 ] || fail "the game's exit code is not 0"
else
    close_game "$close_limit" || fail "the game's exit code is not 0"
fi

out="$PLAY_RUN/game.out"
if grep -rhiE 'shader|program does not link' "$PLAY_RUN/Game.log" "$PLAY_RUN/Logs" "$out" \
        2>/dev/null; then
    fail "drawn after the window was gone"
fi
grep -q "the device window is gone" "$out" "$PLAY_RUN/Logs"/* 2>/dev/null &&
    say "the device refused to draw once its window was gone"
if [ -n "$ending" ]; then
    # The engine's logs end as in any close that ended the game itself; an X error is logged
    # once, however many come.
    [ "$rc" = 0 ] && for f in YF.log YM.log; do
        tail -n 1 "$PLAY_RUN/Logs/$f" | grep -q 'Log file closed successfully!' ||
            fail "Logs/$f does not end"
    done
    [ "$(grep -c 'X error' "$out")" -le 1 ] || fail "X errors are logged more than once"
fi

score="$(grep -oE 'Level [0-9]+ (won|lost), score [0-9]+' "$PLAY_RUN/Game.log" | tail -n 1 |
         grep -oE '[0-9]+$')"
if [ "$scored" = 1 ]; then
    [ -n "$score" ] && [ "$score" -gt 0 ] || fail "no score"
    [ -f "$PLAY_RUN/Records.dat" ] || fail "no Records.dat"
    copies="$(playprobe records "$PLAY_RUN/Records.dat" | awk -v s="$score" '$2 == s' | wc -l)"
    [ "$copies" = 1 ] || fail "the score $score is in the table $copies times"
    say "the score $score is in the table once"
elif [ -f "$PLAY_RUN/Records.dat" ]; then
    playprobe records "$PLAY_RUN/Records.dat" | awk '$2 > 0 { bad = 1 } END { exit bad }' ||
        fail "a score from nowhere"
fi
case "$case" in
    reached)
        playprobe records "$PLAY_RUN/Records.dat" | grep -qx 'records: highest level 1' ||
            fail "level 2 is not kept as reached"
        say "level 2 is kept as reached" ;;
    typed)
        playprobe records "$PLAY_RUN/Records.dat" "Zoe $ws" "$score" >/dev/null ||
            fail "the name typed is not in the table"
        say "the name typed so far is in the table" ;;
esac
play_passed "${terminal:+terminal closed, }${signal:+signal ${signal//_/ and }, }${ending:+$ending, }close during $case passed"
