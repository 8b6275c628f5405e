#!/usr/bin/env bash
# The program folder with damaged data, as a player's disk may hold it. One case a run:
#   damaged.sh BUILD_DIR records-short|records-version|records-count|records-unwritable
#       a score table cut short, of another version, with a huge count, or one that cannot be
#       written: the game starts, plays, shows a valid table and keeps (or writes) a valid file
#   damaged.sh BUILD_DIR missing     a model, a sound and an image missing from the package:
#       each is logged, the game plays on without them
#   damaged.sh BUILD_DIR package|no-package     a package cut short, or none: the critical
#       message in the log and on standard error, exit code 1
set -uo pipefail
export PLAY_BUILD="${1:?build folder}"
case="${2:?case}"
source "$(dirname "$0")/lib.sh"
trap play_cleanup EXIT

play_setup
play_tuning "$PLAY_SOURCE/tuning-play.txt"
records="$PLAY_RUN/Records.dat"

# A valid table as the game writes it: header, 4 bytes of user data, 10 records of 72 bytes.
write_table() { # COUNT-FIELD VERSION-FIELD
    {
        printf 'FRMM'
        printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($2 & 255)) $(($2 >> 8 & 255)) 0 0)"
        printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) \
            $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"
        printf '\x48\0\0\0\x04\0\0\0\0\0\0\0'
        for i in 1 2 3 4 5 6 7 8 9 10; do
            printf '\x48\0\0\0'
            printf 'Keeper%-57s\0' "$i" | tr ' ' '\0'
            printf '\x64\0\0\0'
        done
    } >"$records"
}

# Start, a level begun and left through the options (the table is saved and shown), the menu,
# the menu's own exit.
play_and_leave() {
    play_start
    answer_prepdesk
    wait_dialog mainmenu.ini newgame menu 120
    click_button mainmenu.ini topscore
    wait_dialog scoreboard.ini okbtn scores-at-start
    click_button scoreboard.ini okbtn
    wait_dialog mainmenu.ini newgame menu-back
    click_button mainmenu.ini newgame
    wait_for 60 "level 1 begins" log_has "Level 1 begins"
    sleep 4
    xdotool mousedown 1
    sleep 2
    xdotool mouseup 1
    open_options options
    click_away optiondlg.ini exit
    through_to_menu
    click_button mainmenu.ini exit
    wait_game_end "from its menu"
    local rc=$?
    [ $rc -eq 0 ] || fail "exit code $rc"
    say "the game ended with 0"
}

expect_log() { log_has "$1" || fail "the game log lacks: $1"; }

# The error lines of the missing run: each names a removed entry, but for the empty slot of the
# image (once) and the objects that cannot be made without the model, right after its line.
missing_named() { # MODEL_FILE_GBK
    local extra
    extra="$(MODEL="$1" LC_ALL=C awk '
        BEGIN { model = ENVIRON["MODEL"] }
        !/^- (Error|Critical Error): / { next }
        index($0, "(CModelObject::Init) Failed to load Y3D model from file " model ".") { chain = 1; next }
        chain && /\((CSRObject|CSRPlane)::Init\) Failed to initialize (plane )?object\.$/ { next }
        chain && /\(CSRScene::GenerateEnemyPlane\) Failed to create enemy plane object!$/ { next }
        { chain = 0 }
        /\(CSoundMan::Load2DSound\) Failed to load sound file fire_01\.wav$/ { next }
        /\(CImageMan::LoadImage\) Failed to initialize Y2DSprite object from file Images.radarback\.tga$/ { next }
        /\(CImageMan::DrawToBack\) Invalid item index$/ && ++empty == 1 { next }
        { print }' "$PLAY_RUN/Game.log")"
    [ -z "$extra" ] || fail "error lines that name no removed entry: $extra"
}

no_errors_but() { # PATTERN: every warning and error line matches it
    local extra
    extra="$(grep -E '^- (Warning|Error|Critical Error): ' "$PLAY_RUN/Game.log" | grep -vE "$1")"
    [ -z "$extra" ] || fail "unexpected lines in the game log: $extra"
}

case "$case" in
records-short)
    PLAY_EXPECTED_ERRORS='record file|CScoreRecorder::Load'
    write_table 10 2
    head -c 100 "$records" >"$records.cut" && mv "$records.cut" "$records"
    play_and_leave
    expect_log "Failed to open record file"
    no_errors_but 'record file|CScoreRecorder::Load'
    playprobe records "$records" Player 0 || fail "no valid table written"
    ;;
records-version)
    PLAY_EXPECTED_ERRORS='record file|CScoreRecorder::Load'
    write_table 10 1
    play_and_leave
    expect_log "Wrong file format or version."
    no_errors_but 'record file|CScoreRecorder::Load'
    playprobe records "$records" Player 0 || fail "no valid table written"
    ;;
records-count)
    PLAY_EXPECTED_ERRORS='record file|CScoreRecorder::Load'
    write_table 2147483647 2
    play_and_leave
    expect_log "Wrong file format or version."
    no_errors_but 'record file|CScoreRecorder::Load'
    playprobe records "$records" Player 0 || fail "no valid table written"
    ;;
records-unwritable)
    PLAY_EXPECTED_ERRORS='record file|CScoreRecorder::(Load|Save)'
    # A folder in the file's place: nobody can write it, not even root.
    mkdir "$records"
    play_and_leave
    expect_log "(CScoreRecorder::Save) Failed to replace file."
    no_errors_but 'record file|CScoreRecorder::(Load|Save)'
    grep -qF "The score table could not be saved in " "$PLAY_RUN/game.out" ||
        fail "the failed save was not said on the terminal"
    [ -d "$records" ] || fail "the folder in the table's place went away"
    ls "$PLAY_RUN"/Records.dat.* >/dev/null 2>&1 && fail "a temporary file was left behind"
    ;;
missing)
    # Each missing entry, and the aircraft that cannot be made without the helicopter's model.
    PLAY_EXPECTED_ERRORS='fire_01\.wav|radarback\.tga|CImageMan::DrawToBack|CModelObject::Init|'
    PLAY_EXPECTED_ERRORS+='CSRObject::Init|CSRPlane::Init|CSRScene::GenerateEnemyPlane'
    heli='Models\直升机.mod'
    heli_gbk="$(printf '%s' "直升机.mod" | iconv -f UTF-8 -t GBK)"
    play_remove_entry "$heli"
    play_remove_entry 'Sounds\fire_01.wav'
    play_remove_entry 'Surfaces\Images\radarback.tga'
    play_and_leave
    expect_log "Failed to load sound file fire_01.wav"
    expect_log "from file Images\\radarback.tga"
    expect_log "Failed to load model $heli_gbk"
    missing_named "$heli_gbk"
    playprobe records "$records" Player 0 || fail "no valid table written"
    ;;
package | no-package)
    PLAY_EXPECTED_ERRORS='Pellowick_EN_1\.pck'
    PLAY_OWN_STDERR=1
    if [ "$case" = package ]; then
        size=$(stat -c %s "$PLAY_RUN/Pellowick_EN_1.pck")
        head -c $((size / 2)) "$PLAY_RUN/Pellowick_EN_1.pck" >"$PLAY_RUN/half.pck"
        mv "$PLAY_RUN/half.pck" "$PLAY_RUN/Pellowick_EN_1.pck"
    else
        rm "$PLAY_RUN/Pellowick_EN_1.pck"
    fi
    play_start
    prepdesk_ok
    wait_game_end "on a damaged package"
    rc=$?
    [ $rc -eq 1 ] || fail "exit code $rc on a damaged package, not 1"
    # The log's last line, and the same line on standard error.
    critical="$(tail -n 1 "$PLAY_RUN/Game.log")"
    want='- Critical Error: (CGame::Init) Faliled to open package file '
    [[ "$critical" == "$want"*Pellowick_EN_1.pck ]] ||
        fail "the log does not end with the critical message about the package"
    grep -qxF -- "$critical" "$PLAY_RUN/game.err" ||
        fail "the critical message is not on standard error"
    say "exit code 1, on standard error: $critical"
    grep -qiE 'AddressSanitizer|runtime error|Segmentation' "$PLAY_RUN/game.out" \
        "$PLAY_RUN/game.err" && fail "the game crashed"
    ;;
*)
    fail "no case $case"
    ;;
esac
play_passed "damaged data ($case) passed"
