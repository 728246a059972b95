// The title screen: background with lights, message strip, logo, rank badge and the buttons.
// Every build re-reads the stored run and the audio switches and restarts the menu music.
#pragma once

#include <vector>

#include "engine/nodes/Scene.h"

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
    // Key-released handler; the back key's dialogs come with the menu dialogs.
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
    // Opens a menu dialog: 0 settings. The dialogs come later; for now the request is recorded.
    void createDialog(int mode);

    // --- fields: nodes are non-owning references into the scene graph ---
    eng::Menu* buttonMenu = nullptr;
    eng::ColorLayer* dimLayer = nullptr;
    eng::Node* openDialog = nullptr;
    eng::BitmapLabel* informLabel = nullptr;
    eng::BitmapLabel* rankLabel = nullptr;
    eng::Sprite* rankBadge = nullptr;

    // Every mode createDialog was asked to open, in order.
    std::vector<int> requestedDialogs;

protected:
    friend struct eng::Creation;
    SceneMenu() = default;
    ~SceneMenu() override;

private:
    void addSettingButton();
};
