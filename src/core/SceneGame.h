// The play screen: the board, its rules, the turns and levels, and the screen around them.
// The board rules and the turn flow live in core/ (SceneGameBoard.cpp, SceneGameTurn.cpp); the
// screen, effects, saved game, change item and dialogs in scenes/ (SceneGame*.cpp).
#pragma once

#include <array>
#include <ctime>
#include <functional>
#include <vector>

#include "core/BoardModel.h"
#include "engine/nodes/Scene.h"

namespace eng {
class BitmapLabel;
class ColorLayer;
class Menu;
class Node;
class Sprite;
class SpriteFrame;
struct Touch;
}  // namespace eng

class Block;

// The game scene's layer. The board rules run on `board` (a plain model, core/BoardModel.h); the
// members below apply them to the block sprites and turn what the model reports into sounds,
// effects and actions. Every timed step is an action on this layer, so it ends with the scene.
//
// Giving the board back. `turnReady` says whether the board takes a tap. Besides it the scene
// keeps `boardBusy`: true while something on the board is under way that gives the board back by
// itself, namely the level intro (until the banner's call back), a turn (from its tap until step 3
// finds moves left, or until the won or failed dialog has been opened), and the change item (until
// its 1.0 s call back). Everything that ends such work calls giveBoardBack(), which clears
// `boardBusy` and sets `turnReady` (and switches the button menu on once the intro is over)
// unless a dialog holds the board, that is a dialog is open and not yet resumed. The resume of a
// dialog calls resumeBoard(), which switches the button menu on (after the intro) and sets
// `turnReady` only when the board is not busy: a pause opened by a return from the background
// during a turn and resumed before that turn ends leaves the board to the turn, which gives it back
// itself, so no tap can start a second, overlapping turn (the tap handler also refuses while
// `boardBusy`). The end of a level under a dialog: step 4 finds `openDialog` set (the pause dialog,
// open or still sliding out), so it cannot open the won or failed dialog; it keeps the outcome in
// `pendingOutcome` (1 won, 2 failed) and the board stays busy. When the dialog has gone, the
// dialog flow calls dialogGone(), which opens the kept outcome at once, with its record, exactly
// as step 4 would have. Leaving through the pause dialog's back button while an outcome is kept
// must record that outcome instead of saving the emptied board. The change item takes the board
// the same way: it sets `boardBusy` and gives the board back through giveBoardBack() after 1.0 s.
class SceneGame : public eng::Layer {
public:
    // A new scene holding a game layer for the current level; the scene stays empty when the layer
    // cannot be made. Null only when the scene itself cannot be allocated.
    static eng::Scene* createScene();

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
    // The index of the first non-empty block whose box holds the point (board panel space), or -1.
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
    // Step 4 (2.0 s, level over): the won or failed dialog, kept for later under another dialog.
    void finishLevel();

    // --- giving the board back (see the class comment) ---
    bool dialogHoldsBoard() const;
    void giveBoardBack();
    // The resume of a dialog: called by the dialog flow as the dialog starts to close.
    void resumeBoard();
    // Called by the dialog flow once the dialog has gone (`openDialog` cleared).
    void dialogGone();
    // Opens the won (1) or failed (2) dialog and gives the board back, as step 4 does.
    void openOutcome(int mode);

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
    // continues it. Toast "Auto-saved".
    void saveData();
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
    // Opens the dialog of a mode: 0 pause, 1 won, 2 failed; nothing while one is open.
    void createDialog(int mode);
    // The pause dialog's resume: gives the game back and slides the dialog out.
    void resumeGame();

    // --- fields: nodes are non-owning references into the scene graph ---
    eng::Sprite* panel = nullptr;
    eng::BitmapLabel* levelLabel = nullptr;
    eng::BitmapLabel* scoreLabel = nullptr;
    eng::BitmapLabel* targetLabel = nullptr;
    eng::BitmapLabel* changeLabel = nullptr;
    eng::Menu* buttonMenu = nullptr;
    eng::Node* openDialog = nullptr;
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
    bool turnReady = false;

    bool boardBusy = false;     // see the class comment
    bool introDone = false;     // the level banner has gone
    bool dialogClosing = false; // the open dialog was resumed and is sliding out
    int pendingOutcome = 0;     // a level end kept under another dialog: 1 won, 2 failed

    // Every mode createDialog was asked to open, in order, refused ones included.
    std::vector<int> requestedDialogs;

    // The clock that seeds rand() when a game scene initialises; tests may fix it.
    static std::time_t (*seedClock)();

protected:
    SceneGame();
    ~SceneGame() override;

private:
    // Runs fn on this layer `seconds` from now.
    void after(double seconds, std::function<void()> fn);
    // Shows a block's visibility and marks as the model holds them.
    void mirrorBlock(int i);
    void showLevelBanner();
};
