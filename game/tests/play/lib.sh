# Shared steps of the scripted runs: a fresh copy of the program folder, the game started under
# the caller's X server, waits that poll the screen or the log, and the player's hands (xdotool).
# Needs PLAY_BUILD (the build folder with game/, tools/pcktool and tests/playprobe) and DISPLAY.
# Every run is judged at its end (play_passed, or on its way out when it ends with 0 without it):
# no sanitizer report in the output of the game or of Prepdesk, no error line in Game.log the
# run did not expect.

PLAY_SOURCE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
PROBE="$PLAY_BUILD/tests/playprobe"
PCKTOOL="$PLAY_BUILD/tools/pcktool"
PLAY_START=$SECONDS
GAME_PID=""
GAME_WINDOW=""
PLAY_RUN=""
PLAY_ART=""
PLAY_NAMES=0
# Error lines of Game.log that the run expects (an extended regular expression; empty: none).
PLAY_EXPECTED_ERRORS=""
# Prepdesk runs under a watcher that keeps its exit status; a run that signals the game while
# Prepdesk is up, to see Prepdesk end with it, sets 0 to start the bare program.
PLAY_WATCH_PREPDESK=1
PLAY_JUDGED=0
# The probe that holds the game's terminal (play_start_in_terminal).
PTY_PID=""
# The game's standard error joins its output in game.out; a run that sets 1 gets it alone in
# game.err.
PLAY_OWN_STDERR=0

# The tools that talk to the X server run with a time limit: a call that never returns (a busy or
# stuck server) fails the run with its reason instead of stalling it.
# Where the picture is shown elsewhere than at the screen's origin at its own size (full screen on
# a screen of another size, a window a window manager frames or moves), picture_box says where:
# the steps then see the picture's pixels, a screenshot is that box brought back to 800x600, a
# pointer position is put where the picture shows it.
BX=0 BY=0 BW=800 BH=600
PLAY_BOXED=0
RAW_SHOT="$(mktemp -u).png"
picture_box() { # X Y WIDTH HEIGHT
    BX=$1 BY=$2 BW=$3 BH=$4
    PLAY_BOXED=1
    say "the picture at ${BW}x${BH}+${BX}+${BY}"
}
xdotool() {
    if [ "$1" = mousemove ] && [ "$PLAY_BOXED" = 1 ]; then
        set -- mousemove $((BX + (2 * $2 + 1) * BW / 1600)) $((BY + (2 * $3 + 1) * BH / 1200))
    fi
    timeout -k 5 30 xdotool "$@"
}
playprobe() {
    if [ "$1" = shot ] && [ "$PLAY_BOXED" = 1 ]; then
        timeout -k 5 60 "$PROBE" shot "$RAW_SHOT" &&
            convert "$RAW_SHOT" -crop "${BW}x${BH}+${BX}+${BY}" +repage -resize '800x600!' "$2"
        return
    fi
    local limit=60
    [ "$1" = aim ] && limit=$((${2%.*} + 60))
    timeout -k 5 "$limit" "$PROBE" "$@"
}

# A window manager for the run (openbox or metacity), ended with it. It is up once it takes a
# window: openbox shows its check on the root window before it handles windows, and a window
# shown in between is never mapped. Each look shows a new window.
WM_PID=""
start_wm() { # NAME
    command -v "$1" >/dev/null || fail "$1 is not installed (this run needs a window manager)"
    case "$1" in
        openbox) openbox --sm-disable >/dev/null 2>&1 & ;;
        *) "$1" >/dev/null 2>&1 & ;;
    esac
    WM_PID=$!
    wait_for 60 "$1 is up" playprobe managed 5
}

# A run that ends early ends the game: a terminate signal is its close request; a game that has
# not ended 10 s later is killed.
end_game_now() {
    [ -n "$GAME_PID" ] || return 0
    kill "$GAME_PID" 2>/dev/null
    local until=$((SECONDS + 10))
    while kill -0 "$GAME_PID" 2>/dev/null && [ $SECONDS -lt $until ]; do sleep 0.25; done
    kill -KILL "$GAME_PID" 2>/dev/null
    return 0
}

say() { printf '[%4ds] %s\n' $((SECONDS - PLAY_START)) "$*"; }

fail() {
    say "FAILED: $*"
    [ -n "$PLAY_ART" ] && playprobe shot "$PLAY_ART/failed.png" 2>/dev/null
    if [ -n "$PLAY_RUN" ] && [ -f "$PLAY_RUN/Game.log" ]; then
        echo "--- Game.log"; cat "$PLAY_RUN/Game.log"
    fi
    if [ -n "$PLAY_RUN" ] && [ -f "$PLAY_RUN/game.out" ]; then
        echo "--- game output (last lines)"; tail -n 40 "$PLAY_RUN/game.out"
    fi
    if [ -n "$PLAY_RUN" ] && [ -f "$PLAY_RUN/game.err" ]; then
        echo "--- game standard error (last lines)"; tail -n 40 "$PLAY_RUN/game.err"
    fi
    prepdesk_running && echo "--- Prepdesk still runs"
    [ -n "$GAME_PID" ] && echo "--- the game's threads" &&
        ps -L -o tid=,stat=,wchan:32=,comm= -p "$GAME_PID" 2>/dev/null | head -n 20
    echo "--- named windows (map state, window manager's state)"
    local w
    for w in $(timeout -k 2 10 "$PROBE" find . 2>/dev/null | head -n 20); do
        echo "$w $(timeout -k 2 5 xdotool getwindowname "$w" 2>/dev/null)" \
            "$(timeout -k 2 5 xwininfo -id "$w" 2>/dev/null | awk '/Map State:/ { print $3 }')" \
            "$(timeout -k 2 5 xprop -id "$w" -notype _NET_WM_STATE 2>/dev/null)"
    done
    [ -n "$WM_PID" ] && echo "--- $(timeout -k 2 5 xprop -root -notype _NET_ACTIVE_WINDOW 2>&1)"
    end_game_now
    exit 1
}

# A fresh copy of the program folder; ART keeps the screenshots.
play_setup() {
    PLAY_RUN="$(mktemp -d "${TMPDIR:-/tmp}/skyrampart-play.XXXXXX")"
    PLAY_ART="${PLAY_ARTIFACTS:-$PLAY_RUN/shots}"
    mkdir -p "$PLAY_ART"
    cp -r "$PLAY_BUILD/game/." "$PLAY_RUN/"
    rm -f "$PLAY_RUN/Game.log" "$PLAY_RUN/Records.dat" "$PLAY_RUN/config.ini"
    rm -rf "$PLAY_RUN/Logs"
    mkdir -p "$PLAY_RUN/refs"
}

play_cleanup() {
    local rc=$?
    [ $rc -eq 0 ] && [ "$PLAY_JUDGED" = 0 ] && play_judge_end
    end_game_now
    [ -n "$PTY_PID" ] && kill "$PTY_PID" 2>/dev/null
    [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null
    rm -f "$RAW_SHOT"
    # A failed run's folder stays, with its screenshots (failed.png) and logs.
    if [ -n "$PLAY_RUN" ]; then
        if [ $rc -ne 0 ]; then echo "--- the run's folder is kept: $PLAY_RUN"
        elif [ -z "${PLAY_KEEP:-}" ]; then rm -rf "$PLAY_RUN"; fi
    fi
}

# Replaces one entry of the package with a file (written in GBK where the game reads GBK).
play_repack() { # ENTRY FILE
    local tree="$PLAY_RUN/pck.tree"
    rm -rf "$tree"
    "$PCKTOOL" extract "$PLAY_RUN/Pellowick_EN_1.pck" "$tree" >/dev/null || fail "extract"
    local path="$tree/${1//\\//}"
    mkdir -p "$(dirname "$path")"
    cp "$2" "$path"
    "$PCKTOOL" create "$PLAY_RUN/Pellowick_EN_1.pck" "$tree" >/dev/null || fail "repack"
    rm -rf "$tree"
}

play_remove_entry() { # ENTRY
    local tree="$PLAY_RUN/pck.tree"
    rm -rf "$tree"
    "$PCKTOOL" extract "$PLAY_RUN/Pellowick_EN_1.pck" "$tree" >/dev/null || fail "extract"
    [ -f "$tree/${1//\\//}" ] || fail "no entry $1 in the package"
    rm -f "$tree/${1//\\//}"
    "$PCKTOOL" create "$PLAY_RUN/Pellowick_EN_1.pck" "$tree" >/dev/null || fail "repack"
    rm -rf "$tree"
}

play_tuning() { # UTF-8 tuning script
    iconv -f UTF-8 -t GBK "$1" >"$PLAY_RUN/AI.gbk" || fail "iconv $1"
    play_repack 'AI\AI.txt' "$PLAY_RUN/AI.gbk"
}

# Polls a command until it succeeds; the timeout is in seconds.
wait_for() { # TIMEOUT WHAT COMMAND...
    local timeout=$1 what=$2
    shift 2
    local until=$((SECONDS + timeout))
    while ! "$@" >/dev/null 2>&1; do
        [ $SECONDS -ge $until ] && fail "waited ${timeout}s for $what"
        if [ -n "$GAME_PID" ] && ! kill -0 "$GAME_PID" 2>/dev/null; then
            fail "the game ended while waiting for $what"
        fi
        sleep 0.25
    done
    say "$what"
}

# The game starts Prepdesk from its folder and ignores its exit status; in the run's copy the
# program is a watcher that runs the real one as its child, hands it the end signals and keeps
# its status in prepdesk.status.
watch_prepdesk() {
    local p="$PLAY_RUN/Prepdesk"
    [ -f "$p" ] && [ ! -f "$p.real" ] || return 0
    mv "$p" "$p.real"
    # Named by bash itself, not through env: the watcher's process is called Prepdesk.
    cat >"$p" <<'WATCHER'
#!/bin/bash
here="$(dirname "$0")"
rm -f "$here/prepdesk.status"
# Prepdesk ends at once when the process id it is handed is not its parent's: this one's now.
"$here/Prepdesk.real" "${@/#parent:*/parent:$$}" &
child=$!
for sig in HUP INT QUIT TERM; do trap "kill -$sig $child 2>/dev/null" $sig; done
while :; do
    wait "$child"
    rc=$?
    kill -0 "$child" 2>/dev/null || break
done
echo "$rc" >"$here/prepdesk.status"
exit "$rc"
WATCHER
    chmod +x "$p"
}

# What every start does first: key repeat off, Prepdesk watched unless the run says not.
play_before_start() {
    playprobe norepeat || fail "no key repeat switch"
    rm -f "$PLAY_RUN/prepdesk.status"
    if [ "$PLAY_WATCH_PREPDESK" = 1 ]; then watch_prepdesk; fi
}

play_start() { # ARGS...
    play_before_start
    # As from a terminal: the interrupt signal a background start ignores reaches the game.
    (
        cd "$PLAY_RUN" && exec >game.out || exit
        if [ "$PLAY_OWN_STDERR" = 1 ]; then exec 2>game.err; else exec 2>&1; fi
        exec env --default-signal=INT ./Skyrampart "$@"
    ) &
    GAME_PID=$!
}

# As a player starts it: ./play, which ends by running the game from its folder with exec (here
# a stand-in that does only that), typed into an interactive bash in a terminal of its own.
# close_terminal closes that terminal.
play_start_in_terminal() { # ARGS...
    play_before_start
    rm -f "$PLAY_RUN/hangup"
    printf '#!/usr/bin/env bash\ncd "$(dirname "$0")"\nexec ./Skyrampart "$@"\n' >"$PLAY_RUN/play"
    chmod +x "$PLAY_RUN/play"
    local args="" a
    for a in "$@"; do args+=" $(printf '%q' "$a")"; done
    "$PROBE" pty "$PLAY_RUN/hangup" \
        "cd $(printf '%q' "$PLAY_RUN") && ./play$args >game.out 2>&1" >"$PLAY_RUN/pty.out" 2>&1 &
    PTY_PID=$!
    wait_for 30 "the terminal's shell is up" grep -q '^shell ' "$PLAY_RUN/pty.out"
    local shell
    shell="$(sed -n 's/^shell //p' "$PLAY_RUN/pty.out")"
    wait_for 30 "the game runs in the terminal" pgrep -P "$shell" -x Skyrampart
    GAME_PID="$(pgrep -P "$shell" -x Skyrampart)"
}

# Closes the game's terminal and waits up to LIMIT seconds for the game to end; fails unless it
# ended with exit code 0.
close_terminal() { # LIMIT
    say "terminal closed"
    touch "$PLAY_RUN/hangup"
    local until=$((SECONDS + $1))
    while kill -0 "$GAME_PID" 2>/dev/null; do
        [ $SECONDS -ge $until ] && fail "the game did not end within ${1}s after its terminal closed"
        sleep 0.25
    done
    until=$((SECONDS + 20))
    while kill -0 "$PTY_PID" 2>/dev/null; do
        [ $SECONDS -ge $until ] && fail "the terminal's processes did not end"
        sleep 0.25
    done
    PTY_PID=""
    local status
    status="$(awk -v p="$GAME_PID" '$1 == p { print $2, $3 }' "$PLAY_RUN/pty.out")"
    GAME_PID=""
    say "the game ${status:-ended unseen}"
    [ "$status" = "exited 0" ] || fail "the game's end is not exit code 0"
}

# A look that does not answer soon is given up and tried again by the caller's wait. The probe
# walks the windows itself: this xdotool's search dies on a window that goes while it looks.
windows_named() { timeout -k 2 8 "$PROBE" find "$@" 2>/dev/null; } # TEXT [visible]
window_named() { windows_named "$1" | head -n 1; }
has_window() { [ -n "$(window_named "$1")" ]; }

# Where the game's shown window is on the screen, as the X server has it: X Y WIDTH HEIGHT.
game_geometry() {
    local w
    w="$(windows_named 'Pellowick' visible | head -n 1)"
    [ -n "$w" ] || return 1
    xwininfo -id "$w" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
                             /Width:/ { w = $2 } /Height:/ { h = $2 }
                             END { if (h == "") exit 1; print x, y, w, h }'
}

# Prepdesk runs as the game's child; it has answered when that process is gone.
prepdesk_running() { [ -n "$GAME_PID" ] && pgrep -P "$GAME_PID" -x Prepdesk >/dev/null; }

prepdesk_ok() {
    wait_for 120 "Prepdesk is up" has_window 'Prepdesk'
    local w
    w="$(window_named 'Prepdesk')"
    # Its default button is OK; the dialog takes keys once it has drawn.
    local until=$((SECONDS + 60))
    while prepdesk_running; do
        xdotool windowfocus "$w" 2>/dev/null
        xdotool key Return
        sleep 1
        [ $SECONDS -ge $until ] && fail "Prepdesk did not take Enter"
    done
    # Prepdesk has answered when it ended with 0 and left the settings for the game.
    if [ "$PLAY_WATCH_PREPDESK" = 1 ]; then
        local status
        status="$(cat "$PLAY_RUN/prepdesk.status" 2>/dev/null)"
        [ "$status" = 0 ] || fail "Prepdesk ended with ${status:-no status}"
    fi
    [ -s "$PLAY_RUN/config.ini" ] || fail "Prepdesk wrote no config.ini"
    say "Prepdesk answered"
}

answer_prepdesk() {
    prepdesk_ok
    wait_for 60 "the game window is up" has_window 'Pellowick'
    GAME_WINDOW="$(window_named 'Pellowick')"
}

# Where the window descriptions put things, and what they draw there (images from the package).
ini_value() { # FILE SECTION KEY
    awk -F= -v s="[$2]" -v k="$3" '
        $0 == s { on = 1; next }
        /^\[/ { on = 0 }
        on && $1 == k { sub(/\r$/, "", $2); print $2; exit }
    ' "$PLAY_RUN/ini/$1"
}

window_section() { sed -n 's/^\[\(.*\)\]\r\{0,1\}$/\1/p' "$PLAY_RUN/ini/$1" | head -n 1; }

rect_of() { # FILE SECTION -> left top right bottom
    local r
    r="$(ini_value "$1" "$2" rect)"
    echo "$(ini_value "$1" "$r" left) $(ini_value "$1" "$r" top)" \
         "$(ini_value "$1" "$r" right) $(ini_value "$1" "$r" bottom)"
}

image_ref() { # IMAGE under Surfaces -> the reference PNG
    local ref="$PLAY_RUN/refs/${1//\\/_}.png"
    if [ ! -f "$ref" ]; then
        "$PCKTOOL" cat "$PLAY_RUN/Pellowick_EN_1.pck" "Surfaces\\$1" >"$ref.tga" ||
            fail "no image $1"
        convert "$ref.tga" "$ref" || fail "convert $1"
    fi
    echo "$ref"
}

# The top of the highest control of a description: the window is bare above it.
controls_top() { # FILE
    awk -F= -v w="[$(window_section "$1")_rect]" '
        /^\[/ { on = ($0 ~ /_rect\]\r?$/ && $0 != w) }
        on && $1 == "top" && (best == "" || $2 + 0 < best) { best = $2 + 0 }
        END { print best }
    ' "$PLAY_RUN/ini/$1"
}

# The dialog is up: in one picture its window's bare upper part (title, frame; what the dialog
# draws starts lower) and the button
# in its normal state, each where its description puts it. The dialog's cursor is kept away.
dialog_shown() { # FILE BUTTON [PNG]
    local shot="${3:-$PLAY_RUN/now.png}"
    if [ -z "${3:-}" ]; then
        park_mouse
        playprobe shot "$shot" || return 1
    fi
    local w l t r b top
    w="$(window_section "$1")"
    read -r l t r b <<<"$(rect_of "$1" "$w")"
    top="$(controls_top "$1")"
    [ -n "$top" ] && [ "$top" -lt "$b" ] && b="$top"
    [ $((b - t)) -gt 84 ] && b=$((t + 84))
    playprobe match "$shot" "$l" "$t" "$(image_ref "$(ini_value "$1" "$w" image)")" 0 0 \
        $((r - l)) $((b - t - 4)) 12 || return 1
    read -r l t r b <<<"$(rect_of "$1" "$2")"
    local item il it
    item="$(ini_value "$1" "$2" normal)"
    il="$(ini_value "$1" "$item" left)"
    it="$(ini_value "$1" "$item" top)"
    playprobe match "$shot" "$l" "$t" "$(image_ref "$(ini_value "$1" "$2" image)")" "$il" "$it" \
        $((r - l)) $((b - t)) 12
}

button_centre() { # FILE SECTION
    local l t r b
    read -r l t r b <<<"$(rect_of "$1" "$2")"
    echo $(((l + r) / 2)) $(((t + b) / 2))
}

# Keys the dialogs take as window messages; short of the X server's key repeat.
press_key() { # KEYSYM
    focus_game
    xdotool keydown "$1"
    sleep 0.1
    xdotool keyup "$1"
}

park_mouse() { xdotool mousemove 795 5; }

# Keys go to the focused window; without a window manager nobody else gives the game the focus.
focus_game() {
    local w
    w="$(windows_named 'Pellowick' visible | head -n 1)"
    [ -n "$w" ] && xdotool windowfocus "$w" 2>/dev/null
    return 0
}

# Escape is tapped, and tapped again when a slow frame or the level's opening took it: a tap
# shows as one press however slow the frame (the key state keeps a press since the last look),
# while a held Escape reaches the dialog it opened as a key message and closes it again. A
# level nobody shoots at ends within half a minute and Escape would then answer its dialog, so
# the taps come soon after one another. A dialog already up is never pressed away: each look for
# it gets a few tries, a busy machine may catch a frame half drawn.
options_up() {
    local i
    for i in 1 2 3; do
        dialog_shown optiondlg.ini exit >/dev/null && return 0
        sleep 1
    done
    return 1
}

open_options() { # SHOTNAME
    local tap
    for tap in 1 2 3 4 5 6 7 8 9 10; do
        if ! options_up; then
            focus_game
            xdotool keydown Escape
            sleep 0.05
            xdotool keyup Escape
        fi
        local until=$((SECONDS + 8))
        while [ $SECONDS -lt $until ]; do
            if dialog_shown optiondlg.ini exit >/dev/null; then
                cp "$PLAY_RUN/now.png" "$PLAY_ART/$1.png"
                # Still there a moment later: no repeated Escape closed it again.
                sleep 1
                options_up || break
                say "dialog optiondlg is shown"
                return 0
            fi
            sleep 0.25
        done
    done
    fail "Escape did not open the options"
}

click_button() { # FILE SECTION
    local x y
    read -r x y <<<"$(button_centre "$1" "$2")"
    xdotool mousemove "$x" "$y"
    sleep 0.3
    xdotool mousedown 1
    sleep 0.2
    xdotool mouseup 1
    park_mouse
    say "clicked $2 of $1"
}

# A click that ends the dialog: clicked again while the dialog stays (a click a busy frame lost).
click_away() { # FILE SECTION
    local tries
    for tries in 1 2 3; do
        click_button "$1" "$2"
        local until=$((SECONDS + 15))
        while [ $SECONDS -lt $until ]; do
            dialog_shown "$1" "$2" >/dev/null || return 0
            sleep 0.5
        done
    done
    fail "$2 of $1 did not end the dialog"
}

# Waits for a dialog, keeps a picture of it and checks the picture.
wait_dialog() { # FILE BUTTON SHOTNAME [TIMEOUT]
    park_mouse
    wait_for "${4:-120}" "dialog ${1%.ini} is shown" dialog_shown "$1" "$2"
    cp "$PLAY_RUN/now.png" "$PLAY_ART/$3.png"
    playprobe blank "$PLAY_ART/$3.png" >/dev/null || fail "$3 is blank"
}

# After a game's end or the options' exit: the name (when the score entered the table), the
# score board, the main menu. Each pass looks at one picture; each dialog gets its own time from
# when it is first seen (on a loaded machine a pass takes seconds).
through_to_menu() {
    local until=$((SECONDS + 120)) shot="$PLAY_RUN/now.png" seen=""
    while :; do
        park_mouse
        if ! playprobe shot "$shot"; then
            :
        elif dialog_shown inputname.ini okbtn "$shot" >/dev/null; then
            [ "$seen" = name ] || until=$((SECONDS + 120))
            seen=name
            PLAY_NAMES=$((PLAY_NAMES + 1))
            local i
            for i in 1 2 3 4 5 6; do press_key BackSpace; done
            focus_game
            xdotool type --delay 100 "Player$PLAY_NAMES"
            press_key Return
            sleep 1
        elif dialog_shown scoreboard.ini okbtn "$shot" >/dev/null; then
            [ "$seen" = board ] || until=$((SECONDS + 120))
            seen=board
            click_away scoreboard.ini okbtn
        elif dialog_shown mainmenu.ini newgame "$shot" >/dev/null; then
            return 0
        fi
        [ $SECONDS -ge $until ] && fail "no way back to the main menu"
        sleep 0.5
    done
}

# A run's end: no sanitizer report in any output of the game or of Prepdesk (both write to
# game.out, the engine also to Logs), no error line in Game.log but those the run expects.
play_judge_end() {
    [ -n "$PLAY_RUN" ] || return 0
    local reports
    reports="$(grep -rsE 'AddressSanitizer|LeakSanitizer|ThreadSanitizer|UndefinedBehaviorSanitizer|runtime error:' \
        "$PLAY_RUN/game.out" "$PLAY_RUN/game.err" "$PLAY_RUN/Game.log" "$PLAY_RUN/Logs" |
        head -n 20)"
    [ -z "$reports" ] || fail "a sanitizer report: $reports"
    local errors
    errors="$(grep -sE '^- (Error|Critical Error): ' "$PLAY_RUN/Game.log" |
              { if [ -n "$PLAY_EXPECTED_ERRORS" ]; then grep -vE "$PLAY_EXPECTED_ERRORS"; else cat; fi; })"
    [ -z "$errors" ] || fail "error lines in the game log: $errors"
    return 0
}

play_passed() { # MESSAGE
    play_judge_end
    PLAY_JUDGED=1
    say "$*"
}

log_has() { grep -qF -- "$1" "$PLAY_RUN/Game.log" 2>/dev/null; }
log_count() { grep -cF -- "$1" "$PLAY_RUN/Game.log" 2>/dev/null || true; }

# The HUD is up: the radar's rim is drawn in the bottom-left corner.
radar_shown() {
    playprobe shot "$PLAY_RUN/now.png" || return 1
    playprobe match "$PLAY_RUN/now.png" 0 460 "$(image_ref 'Images\radarback.tga')" 0 0 140 140 \
        40
}

# The close request of the window manager, and the exit code it gives; the game has LIMIT
# seconds to end (60 unless given).
close_game() { # [LIMIT]
    say "close request"
    # The window the game shows now (the device may have made it anew since start-up).
    local w sent=""
    for w in $(windows_named 'Pellowick' visible); do
        playprobe close "$w" && sent=1
    done
    [ -n "$sent" ] || fail "close request not sent"
    wait_game_end "after the close request" "${1:-60}"
    local rc=$?
    say "the game ended with $rc"
    return $rc
}

# Waits up to LIMIT seconds (60 unless given) for the game to end by itself (WHEN says on what)
# and returns its exit code.
wait_game_end() { # WHEN [LIMIT]
    local limit=${2:-60}
    local until=$((SECONDS + limit))
    while kill -0 "$GAME_PID" 2>/dev/null; do
        [ $SECONDS -ge $until ] && fail "the game did not end within ${limit}s $1"
        sleep 0.25
    done
    wait "$GAME_PID"
    local rc=$?
    GAME_PID=""
    return $rc
}
