#!/usr/bin/env bash
# Full screen on a screen of another size than the picture, whose mode does not change, under a
# window manager (openbox) or none: the window covers the screen, the picture fills the largest
# rectangle of its shape, centred between black bars, and the pointer meets the picture where it
# is shown, in the main menu, in play and in the options. Runs under the X server of DISPLAY,
# which must not be 800x600 (scripts/xrun with XRUN_SCREEN).
#   fullscreen.sh BUILD_DIR [WM] (openbox unless WM is none)
set -uo pipefail
export PLAY_BUILD="${1:?build folder}"
WM="${2:-openbox}"
source "$(dirname "$0")/lib.sh"
trap play_cleanup EXIT

read -r SW SH <<<"$(xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 }
                                          END { print w, h }')"
[ "${SW:-800}x${SH:-600}" != 800x600 ] || fail "the screen is the picture's size"
# The picture's box on the screen: the largest 4:3 rectangle that fits, centred.
if [ $((SW * 3)) -ge $((SH * 4)) ]; then
    BH=$SH; BW=$(((SH * 4 + 1) / 3))
else
    BW=$SW; BH=$(((SW * 3 + 2) / 4))
fi
say "screen ${SW}x${SH}"
picture_box $(((SW - BW) / 2)) $(((SH - BH) / 2)) "$BW" "$BH"

# The bars beside the picture are black.
bars_black() { # PNG (a whole screenshot)
    local crops=()
    [ "$BY" -gt 0 ] && crops+=("${SW}x${BY}+0+0" "${SW}x$((SH - BY - BH))+0+$((BY + BH))")
    [ "$BX" -gt 0 ] && crops+=("${BX}x${SH}+0+0" "$((SW - BX - BW))x${SH}+$((BX + BW))+0")
    local c
    for c in "${crops[@]}"; do
        [ "$(convert "$1" -crop "$c" +repage -format '%[fx:maxima]' info:)" = 0 ] || return 1
    done
}

# The game's window covers the screen, marked full screen where a window manager keeps the mark.
covers_screen() {
    [ "$(game_geometry)" = "0 0 $SW $SH" ] || return 1
    [ "$WM" = none ] ||
        xprop -id "$(windows_named 'Pellowick' visible | head -n 1)" _NET_WM_STATE |
        grep -q _NET_WM_STATE_FULLSCREEN
}

[ "$WM" = none ] || start_wm "$WM"
play_setup
play_start
answer_prepdesk
wait_for 60 "the game's window covers the screen" covers_screen
wait_dialog mainmenu.ini newgame menu 60
timeout -k 5 60 "$PROBE" shot "$PLAY_ART/menu-screen.png" || fail "no screenshot"
bars_black "$PLAY_ART/menu-screen.png" || fail "the bars beside the picture are not black"
say "the menu fills ${BW}x${BH}+${BX}+${BY}, black beside it"

click_button mainmenu.ini newgame
wait_for 60 "level 1 begins" log_has "Level 1 begins"
wait_for 60 "the HUD is up" radar_shown
open_options options
click_away optiondlg.ini exit
through_to_menu
close_game || fail "the game's exit code is not 0"
play_passed "full screen on ${SW}x${SH} under ${WM/#none/no window manager} passed"
