// The play screen: the board, its rules, the turns and levels, and the screen around them.
// The board rules and the turn flow live in core/ (SceneGameBoard.cpp, SceneGameTurn.cpp); the
// screen, effects, saved game, change item and dialogs in scenes/ (SceneGame*.cpp).
#pragma once

#include <array>
#include <ctime>
#include <functional>
#include <vector>

#include "core/BoardModel.h"
#include "core/TurnState.h"
#include "engine/nodes/Scene.h"

namespace eng {
class BitmapLabel;
class ColorLayer;
class HttpClient;
class HttpResponse;
class Menu;
class Node;
class Sprite;
class SpriteFrame;
struct Touch;
}  // namespace eng

class Block;
class DialogGame;

// The game scene's layer. The board rules run on `board` (a plain model, core/BoardModel.h); the
// members below apply them to the block sprites and turn what the model reports into sounds,
// effects and actions. Every timed step is an action on this layer, so it ends with the scene.
// Where the level stands (intro, waiting, a turn, the change item, the level's end, the dialog
// over the board and an outcome kept under it) is `turn` (core/TurnState.h): the scene reports
// what happened to it and asks it what a tap, a button or a frame may do.
class SceneGame : public eng::Layer {
public:
    // A new scene holding a game layer for the current level; the scene stays empty when the layer
    // cannot be made. Null only when the scene itself cannot be allocated.
    static eng::Scene* createScene();

    // Where the board's panel stands on the screen, as its lower left corner: as drawn, and as
    // touches are read, 8 units lower (a touch counts 8 units higher on the board than it lands).
    // The panel's space is the board's (BoardModel::centreX, centreY).
    static constexpr eng::Vec2 kPanelOrigin{5.0f, 220.0f};
    static constexpr eng::Vec2 kPanelTapOrigin{5.0f, 212.0f};
    // The pause button's name (and its frame's), to find it in the scene.
    static constexpr const char* kPauseButton = "bt-pause";

    // Initialisation hook: initialize, createBg, createUI, createLevel, then the per-frame hook.
    // Returns false when the base layer fails.
    bool init() override;
    // Enter hook: registers the touch listener.
    void onEnter() override;
    // Per-frame hook: the background check, then the level-clear stamp and the score count-up
    // while the board takes taps.
    void update(float dt) override;

    // --- screen (initialisation) ---
    void initialize();
    void createBg();
    void createUI();
    void registerTouchListener();
    // Touch handlers: a touch begun on the layer starts a turn when the board takes taps; moves
    // and ends do nothing. The began handler claims every touch.
    bool onTouchBegan(eng::Touch* touch);
    void onTouchMoved(eng::Touch* touch);
    void onTouchEnded(eng::Touch* touch);

    // --- board rules ---
    // A colour 1..5 from rand().
    static int getRandomType();
    // Fills the board, fresh from rand() or from `savedTypes`, with the blocks' entrance.
    void createBlocks();
    // The index of the first non-empty cell that holds the point (board panel space), or -1.
    int hitCell(eng::Vec2 boardPoint) const;
    // Removes the group of (c, r) if it has at least two blocks.
    void checkEating(int c, int r);
    // Removes one block and scores it; a block already removed in this turn is left alone.
    void eatBlock(int c, int r, int points);
    // Combo, the fall into the gaps, then step 2 of the turn after 0.6 s.
    void swapBlocks();
    // Copies the grid into the blocks and snaps them onto their cells.
    void resortPos();
    void moveColL();
    void moveColR();
    void moveColLC();
    void moveColRC();
    // Whether any two orthogonal neighbours share a colour.
    bool canContinue() const;

    // --- turn flow, scoring and levels ---
    void increaseScore(int points);
    // Combo bonus, banner and sound for `eatenCount`.
    void combo();
    // Target score of the current level for the current score.
    int calculateScore() const;
    // Fills the board, fixes and shows the target and starts the level banner.
    void createLevel();
    void showLevelClear();
    void updateScore();
    // Step 2 of a turn (0.6 s after the tap): clear the marks, snap, close emptied columns.
    void snapAndClose();
    // Step 3 (1.0 s): snap, then give the board back, or sweep the board when the level is over.
    void checkTurnEnd();
    // The level is over: every block left goes for 1 point, and 1.0 s later its end (finishLevel).
    void sweepBoard();
    // Step 4 (2.0 s, level over): the won or failed dialog, kept for later under another dialog.
    void finishLevel();
    // Switches the button menu on or off as the turn's state says.
    void syncButtons();

    // --- effects ---
    // The "+N" text and the four stars of the removed block of (c, r), children of the panel that
    // remove themselves when they have faded; draws 16 numbers from rand().
    void createEffect(int c, int r, int points);
    // The star frame of a colour: green, yellow, red, blue, cyan for 1..5, green for any other.
    static eng::SpriteFrame* getStarFrame(int type);
    // Shows the combo banner with a frame; the same sprite serves every combo of the scene, and a
    // new combo cuts the previous one's animation off.
    void showComboBanner(const char* frameName);

    // --- saved game ---
    // Saves the board and the run in DataHolder and the stored settings; the next game scene
    // continues it. A board under a running turn is saved as the turn will leave it, so that the
    // group it removed (already scored) does not come back. Toast "Auto-saved".
    void saveData();
    // The board as leaving the level now leaves it: as a running turn will leave it, else as shown.
    std::array<int, BoardModel::kCells> boardAsLeft() const;
    // Keeps the run as leaving the level now must: the board to continue (saveData), or, for a
    // level that is over, its outcome as its own dialog records it. A level is over once its last
    // turn has ended, and also when the board as left has no two neighbours alike (the last turn
    // is still running, or the board came so): the blocks left then count 1 point each first.
    // Used by the pause dialog's home button and when the app closes.
    void keepRun();
    // The app may end now without another word (its window closed, the process stopped, the page
    // hidden or unloaded): keeps the run as the home button does, unless the scene has nothing
    // more to keep (the level's outcome is recorded, or the scene has been left). The scene plays
    // on as it was, since the app may also go on (a page shown again): what it would still do to
    // the run it does again then.
    void saveOnClose();
    // Records a won level and prepares the next one (level + 1, its target, a bonus change item
    // every fifth level).
    void saveWin();
    // Resets the run to a fresh start at level 1 (score 0, 2 change items). No toast.
    void resetData();
    // Appends the values of `DataHolder::save_str` to `savedTypes`, one per comma-ended piece.
    void processSaveStr();
    // Whether the board is built from `savedTypes`: a continued game whose saved text gave at
    // least the 100 values of a whole board. A shorter text was not written by the game (or only
    // its flag reached the store before the app stopped); the board is then filled fresh, and the
    // rest of the run (level, score, items, target, direction) is kept.
    bool boardFromSave() const;

    // --- buttons and dialogs ---
    // The change button: re-colours every block at random for one item, once the board is free.
    void changeButtonHandler();
    // The pause button: opens the pause dialog when the board is free, else a toast.
    void pauseButtonHandler();
    // Opens the game dialog of a mode: 0 pause, 1 won (records the won level), 2 failed (resets
    // the run once the dialog shows the score reached); nothing while a dialog is on screen or for
    // any other mode.
    void createDialog(int mode);
    // Sends the best score to the highscore service, showing the busy indicator until the reply.
    void postHighscoreSubmit();
    // The reply: message, rank and gift are kept and stored, a newer version brings the notice, a
    // page is opened. It needs nothing of a scene, so a reply that comes after the player left
    // the game still takes effect.
    static void onHighscoreSubmit(eng::HttpClient* client, eng::HttpResponse* response);

    // The dialog's eight actions; each starts with the button click.
    // Sound switch: flips and stores the sound switch (the click is heard before it goes off).
    void toggleSound();
    // Music switch: flips and stores the music switch; the music restarts or pauses.
    void toggleMusic();
    // Back from the pause dialog: keeps the run (the board, or the outcome of a level that has
    // already ended), then the title screen.
    void exitToMenu();
    // Resume: gives the game back at once and slides the dialog out.
    void resumeGame();
    // Back from the won or failed dialog: the title screen; nothing more is saved.
    void backToMenu();
    // Replay (failed) and next (won): a new game scene.
    void replayLevel();
    void nextLevel();
    // Highscore button: one more request per press; the dialog stays.
    void submitScore();

    // --- fields: nodes are non-owning references into the scene graph ---
    eng::Sprite* panel = nullptr;
    eng::BitmapLabel* levelLabel = nullptr;
    eng::BitmapLabel* scoreLabel = nullptr;
    eng::BitmapLabel* targetLabel = nullptr;
    eng::BitmapLabel* changeLabel = nullptr;
    eng::Menu* buttonMenu = nullptr;
    DialogGame* openDialog = nullptr;  // on screen while `turn` has a dialog open or closing
    eng::ColorLayer* dimLayer = nullptr;
    eng::Sprite* comboBanner = nullptr;
    eng::Sprite* levelClearSprite = nullptr;

    // The board: `board.grid` and `board.holes` are the scene's grid and holes, `board.blocks` the
    // blocks' colours and marks that the sprites in `blocks` mirror.
    BoardModel board;
    std::array<Block*, BoardModel::kCells> blocks{};
    std::vector<int> savedTypes;

    int eatenCount = 0;
    int shownScore = 0;
    TurnState turn;
    // The run is kept and the scene is on its way out (the home button): nothing more to save.
    bool runKept = false;

    // The clock that seeds rand() when a game scene initialises; tests may fix it.
    static std::time_t (*seedClock)();

protected:
    friend struct eng::Creation;
    SceneGame();
    ~SceneGame() override;

private:
    // Runs fn on this layer `seconds` from now.
    void after(double seconds, std::function<void()> fn);
    // Shows a block's visibility and marks as the model holds them.
    void mirrorBlock(int i);
    void showLevelBanner();
    // The level banner has gone: the board takes taps, or its level is over when it has no moves.
    void endIntro();
    void openDialogOf(DialogKind kind);
    // Hands a new dialog the scene's eight actions.
    void wireDialog(DialogGame* dialog);
    // Keeps the outcome of a level that ended before its dialog could show, as that dialog would.
    void recordOutcome(Outcome outcome);
    // Replaces this scene through a 0.5 s fade.
    static void leaveFor(eng::Scene* next, bool throughWhite);
    // Half the draws, on average, show an interstitial.
    static void interstitialRoll();
};
