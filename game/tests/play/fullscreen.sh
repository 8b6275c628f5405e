#!/usr/bin/env bash
# Full screen under a window manager (openbox) on a screen larger than the picture, whose mode
# does not change: the window covers the screen, the picture fills the largest rectangle of its
# shape, centred between black bars, and the pointer meets the picture where it is shown, in the
# main menu, in play and in the options. Runs under the X server of DISPLAY, which must be
# larger than 800x600 (scripts/xrun with XRUN_SCREEN).
#   fullscreen.sh BUILD_DIR
set -uo pipefail
export PLAY_BUILD="${1:?build folder}"
source "$(dirname "$0")/lib.sh"
trap play_cleanup EXIT

command -v openbox >/dev/null || fail "openbox is not installed (this run needs a window manager)"
read -r SW SH <<<"$(xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 }
                                          END { print w, h }')"
[ "${SW:-0}" -gt 800 ] && [ "${SH:-0}" -gt 600 ] || fail "the screen (${SW}x${SH}) is not larger than the picture"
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

# The game's window covers the screen, marked full screen.
covers_screen() {
    local w
    w="$(windows_named 'Pellowick' visible | head -n 1)"
    [ -n "$w" ] || return 1
    xwininfo -id "$w" | awk -v sw="$SW" -v sh="$SH" '
        /Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 }
        END { exit !(x == 0 && y == 0 && w == sw && h == sh) }' || return 1
    xprop -id "$w" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN
}

start_wm openbox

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
play_passed "full screen under a window manager passed"
