#!/usr/bin/env bash
# The game in a window (fullscreen:0) under a window manager that frames it: the client's pixels
# are not where the game put them, and the window is moved while the game runs. The pointer meets
# the picture where its pixels are shown, before and after the move: New Game clicked at its
# shown centre starts level 1, the play's put-back lands at the shown centre, the options' Exit
# is taken where it shows.
#   window.sh BUILD_DIR WM (openbox or metacity)
set -uo pipefail
export PLAY_BUILD="${1:?build folder}"
WM="${2:?window manager}"
source "$(dirname "$0")/lib.sh"
trap play_cleanup EXIT

# The client area's upper-left corner on the screen, as the X server has it.
client_origin() { local g; g="$(game_geometry)" && echo "${g% * *}"; }

levels_begun() { [ "$(log_count "Level 1 begins")" -ge "$1" ]; } # COUNT
moved_from() { local now; now="$(client_origin)" && [ "$now" != "$1 $2" ]; } # X Y

# The polled input of play has put the pointer back to the picture's centre.
pointer_at_centre() {
    local X="" Y=""
    eval "$(timeout -k 2 10 xdotool getmouselocation --shell 2>/dev/null | grep -E '^[XY]=[0-9]+$')"
    [ "${X:-}" = $((BX + 400)) ] && [ "${Y:-}" = $((BY + 300)) ]
}

# New Game at its shown centre starts a level; in play the pointer is read and put back in the
# picture; Exit of the options at its shown centre ends the game.
play_a_level() { # COUNT (of the level starts so far)
    wait_dialog mainmenu.ini newgame "menu-$1" 60
    click_button mainmenu.ini newgame
    wait_for 60 "level 1 begins" levels_begun "$1"
    wait_for 60 "the HUD is up" radar_shown
    xdotool mousemove 200 150
    wait_for 30 "the pointer is put back to the picture's centre" pointer_at_centre
    open_options "options-$1"
    click_away optiondlg.ini exit
    through_to_menu
}

start_wm "$WM"
play_setup
play_start fullscreen:0
answer_prepdesk
wait_for 60 "the window is framed" client_origin
read -r x y <<<"$(client_origin)"
[ "$x $y" != "0 0" ] || fail "the window manager shows the client at the screen's origin"
picture_box "$x" "$y" 800 600
play_a_level 1

xdotool windowmove --sync "$(windows_named 'Pellowick' visible | head -n 1)" 211 157
wait_for 30 "the window is moved" moved_from "$x" "$y"
read -r x y <<<"$(client_origin)"
picture_box "$x" "$y" 800 600
play_a_level 2
close_game || fail "the game's exit code is not 0"
play_passed "the game in a window under $WM passed"
