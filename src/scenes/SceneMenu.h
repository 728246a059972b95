// The title screen: background with lights, message strip, logo, rank badge and the buttons.
// Every build re-reads the stored run and the audio switches and restarts the menu music.
#pragma once

#include "engine/nodes/Scene.h"

class Dialog;

namespace eng {
class BitmapLabel;
class ColorLayer;
class HttpClient;
class HttpResponse;
class Menu;
class Node;
class Sprite;
struct Touch;
}  // namespace eng

class SceneMenu : public eng::Layer {
public:
    // A new scene holding a title-screen layer; the scene stays empty when the layer cannot be
    // made. Null only when the scene itself cannot be allocated.
    static eng::Scene* createScene();

    // Initialisation hook: initialize, createBg, createButtons, then the per-frame hook.
    bool init() override;
    // Enter hook: the touch listener, then the key listener.
    void onEnter() override;
    // Key-released handler: the back key opens the rate panel when a rating is due, else the
    // exit panel; over an open (or closing) panel it does nothing. Other keys are ignored.
    void onKeyReleased(int key);

    // Loads the stored run and the audio switches, then starts the menu music.
    void initialize();
    // Background, lights, message strip, logo and rank badge.
    void createBg();
    // The button menu rising into place; the settings button drops in a second later.
    void createButtons();
    void registerTouchListener();
    // The layer sees only touches no enabled button took; it claims every one.
    bool onTouchBegan(eng::Touch* touch);
    void onTouchMoved(eng::Touch* touch);
    // A touch that ends outside the open panel closes it; one on the panel does nothing.
    void onTouchEnded(eng::Touch* touch);

    // The badge frame and number for a rank: "rank-1".."rank-3" alone, any other rank on the
    // plain badge with its number ("???" kept for 0).
    void applyRank(int rank);

    // --- button handlers ---
    void playButtonHandler();
    void highscoreButtonHandler();
    void rateButtonHandler();
    void moreGameButtonHandler();
    void shareButtonHandler();
    void settingButtonHandler();

    // Sends the best score to the highscore service, showing the busy indicator until the reply.
    void postHighscoreSubmit();
    // The reply: the message and rank are kept and stored, and shown on the strip and the badge
    // while this title screen is still on; a newer version brings the notice, a page is opened.
    void onHighscoreSubmit(eng::HttpClient* client, eng::HttpResponse* response);
    // Opens a panel over the dimmed, disabled title screen unless one is open: 0 the settings,
    // 1 the back key's (the rate panel when a rating is due, else the exit panel).
    void createDialog(int mode);
    // Each builds its panel, keeps it as openDialog, adds it above the dim layer and binds its
    // buttons; false when the panel cannot be made. Called only by createDialog.
    bool createDialogConfirm();
    bool createDialogRate();
    bool createDialogSetting();

    // --- what the panels' buttons do (the panels only forward their presses) ---
    // Exit and rate panels: ends the application.
    void quitHandler();
    // Exit panel: opens the promoted game's store page and traces the tap.
    void showGameHandler(int slot);
    // Rate panel: opens the game's store page and stops the prompts for good.
    void rateGameHandler();
    // Settings panel: each switch flips, is stored at once, and the music starts or pauses.
    void soundToggleHandler();
    void musicToggleHandler();

    // --- fields: nodes are non-owning references into the scene graph ---
    eng::Menu* buttonMenu = nullptr;
    eng::ColorLayer* dimLayer = nullptr;
    Dialog* openDialog = nullptr;
    eng::BitmapLabel* informLabel = nullptr;
    eng::BitmapLabel* rankLabel = nullptr;
    eng::Sprite* rankBadge = nullptr;

protected:
    friend struct eng::Creation;
    SceneMenu() = default;
    ~SceneMenu() override;

private:
    void addSettingButton();
    // Puts the panel over the dim layer as the open one; false (and nothing kept) without it.
    bool keepDialog(Dialog* dialog);
    // The panel slides down and the dim layer fades; then both go and the buttons work again.
    void closeDialog();
};
