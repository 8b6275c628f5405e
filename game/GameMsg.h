// The game messages of the world's queue.
#pragma once

enum GameMsg {
    GM_KEY_ESCAPE = 20001,
    GM_QUIT = 20002,
    GM_START_LEVEL = 20003,     // level (0-based)
    GM_OPTION_DIALOG = 20004,
    GM_MAIN_MENU = 20005,
    GM_ENTER_PLAY = 20006,
    GM_LEVEL_END = 20007,       // won
    GM_BEGIN_SCENE = 20008,     // level, bonus
    GM_PITCH = 20050,           // amount in 0.01 degrees
    GM_YAW = 20051,             // amount in 0.01 degrees
    GM_FIRE = 20053,
    GM_ENABLE_FIRE = 20054,     // enable
    GM_SELECT_GUN = 20055,      // gun, fire interval (ms)
    GM_ADD_SCORE = 20100,       // score change
};

// Guns.
#define GUN_RAPID 150
#define GUN_SCATTER 151
#define GUN_EXPLOSIVE 152

// Dialog slots of the window manager.
enum GameDialogSlot {
    DLG_MAIN_MENU = 0,
    DLG_OPTION = 1,
    DLG_ABOUT = 2,
    DLG_SCORE_BOARD = 3,
    DLG_INPUT_NAME = 4,
    DLG_STATISTIC = 5,
    DLG_HELP = 6,
    DLG_LOSE = 7,
    DLG_WIN = 8,
    DLG_JUMP = 9,
    DLG_PASS = 10,
    DLG_REDO = 11,
};

// Results of the main menu and the option dialog.
#define MAINMENU_NEWGAME 0
#define MAINMENU_CONTINUE 1
#define MAINMENU_EXIT 5
#define OPTIONDLG_NEWGAME 0
#define OPTIONDLG_EXIT 4

// Object type ids.
#define OBJ_PLAYER 100
#define OBJ_BULLET 101
#define OBJ_WOLF 102
#define OBJ_CRASH 103
#define OBJ_SCORE_PICTURE 104
#define OBJ_GUN_MODEL 105
#define OBJ_PEACOCK_CHICKEN 120
#define OBJ_MAGPIE_PIG 121
#define OBJ_PIG_GLIDER 122
#define OBJ_TRANSPORT 130
#define OBJ_HELICOPTER 131
#define OBJ_AIRLINER 132
#define OBJ_BOX_FIRST 160
#define OBJ_BOX_LAST 162

// Sound slots.
#define SND_MENU_POP 3
#define SND_MENU 4
#define SND_ACTION 5
#define SND_END 6
#define SND_VICTORY 7
#define SND_VICTORY_ALL 8
#define SND_AGAIN 9
#define SND_BACKGROUND_FIRST 20
