// The game's world: the gun post, the level scene, the tuning rules and the score table; the
// main menu and playing states; the game messages that start and end levels and bonus levels,
// count lives and keep the highest level; the dialogs run modally; the frame with its display.
#pragma once
#include <cstdint>

#include "framework/CScoreRecorder.h"
#include "framework/CWorld.h"
#include "game/CSRAI.h"

class CNameDlg;
class CSRPlayer;
class CSRScene;
class CSRTranslator;
struct GameMsgRecord;
struct ScoreBoardData;

enum WorldState {
    WORLD_NONE = 0,
    WORLD_MAIN_MENU = 1,
    WORLD_PLAYING = 2,
};

#define WORLD_SCORE_RECORDS 10
#define WORLD_NAME_SIZE 100

class CSRWorld : public CCommonWorld {
public:
    CSRWorld();
    ~CSRWorld() override;

    bool Init(CCommonGame* game) override;
    bool Release() override;
    bool Tick() override;
    bool Start() override;
    bool Render() override;
    void EnterState(int state) override;
    void LeaveState(int state) override;

    bool ProcessMessage(const GameMsgRecord* record);
    // The dialog's result; the tests script them.
    virtual int DoModalDialog(int slot, void* data);
    virtual int DoModalPaused(int slot, void* data);
    void StartLevel(int level);
    bool BeginScene();
    void EndLevel(bool won);
    void SaveScoreRecord(bool showBoard);
    // The window is closing during a game: the score enters the table under the name typed so
    // far in the name dialog when it runs and holds one, else under the default name. The score
    // counts the changes still queued and the reward of a goal reached in play, which the scene
    // would post at its next tick, or of a bonus level whose transports are all shot.
    void SaveScoreOnClose();
    // A game left in play, by a close or the options: the score saved as SaveScoreOnClose
    // says, the level reached when it is won; askName asks the name and shows the board.
    void SaveScoreLeavingPlay(bool askName);
    // The cursor back to the polled input's centre, unless the window is gone.
    void CentreCursor();
    // The window was closed or a quit came: the flow ends.
    bool Quitting() const;
    bool LoadScoreRecord();
    // The score board's data for the table: rows in red, highlightRow (-1 none) in green.
    void FillScoreBoard(ScoreBoardData* board, int highlightRow);
    bool CreatePlayer();
    // A game message stamped with the frame counter.
    void PostMessage(int id, int param1, int param2);
    // The first level of a new game, within the levels of the tuning rules.
    int FirstLevel() const;
    // The highest level reached, within the levels of the tuning rules; the stored value is
    // kept as it is, so a package with fewer levels does not lower it.
    int ReachedLevel() const;
    void PlaySound2D(int slot);

    // The head-up display, drawn after the scene; the sight only while no dialog runs.
    void DrawRadar();
    void DrawLives();
    void DrawLevel();
    void DrawScore();
    void DrawWolfCounters();
    void DrawMustHit();
    void DrawSight();
    // The counters' blink toggles flip in the ticks that end a 250 ms period, not per draw.
    void TickHud();

    CSRPlayer* m_pPlayer;
    CSRScene* m_pScene;
    CSRAI m_AI;
    CScoreRecorder m_ScoreRecorder;
    int32_t m_nLevel;
    int32_t m_bBonus;
    int32_t m_nHighestLevel;
    bool m_bScoreSaved;  // this game's score is in the table
    bool m_bAskingName;  // the name dialog runs for this game's score

private:
    int ClampLevel(int level) const;
    void OptionDialog();
    void UnloadScene(bool releaseBuilding);
    void SaveScore(bool askName, bool showBoard, int score);
    // The score with a change added, at least 0 and at most INT32_MAX.
    static int32_t AddScore(int32_t score, int32_t change);
    // The gun post's score once the score changes in the queue are handled.
    int32_t ScoreWithQueued() const;
    // The name dialog's text into name when it is not empty.
    void TypedName(char* name, int size);
    CNameDlg* NameDialog() const;
    // The level that follows a won one (the same after a bonus level), and whether it is a
    // bonus level.
    int LevelAfterWin(int* bonus) const;
    // The highest level raised to level; the level after the last one raises nothing.
    void ReachLevel(int level);
    bool MakePath(char* out, int size, const char* file) const;
};
