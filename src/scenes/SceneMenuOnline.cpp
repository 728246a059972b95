// The title screen's side of the highscore exchange.
#include "core/DataHolder.h"
#include "engine/nodes/BitmapLabel.h"
#include "online/HighscoreExchange.h"
#include "scenes/SceneMenu.h"

void SceneMenu::postHighscoreSubmit() {
    // The reply may come after the player has left the title screen: the layer is kept until
    // then, so the handler never meets freed nodes.
    eng::RefPtr<SceneMenu> keep(this);
    HighscoreExchange::send([keep](eng::HttpClient* client, eng::HttpResponse* response) {
        keep->onHighscoreSubmit(client, response);
    });
}

void SceneMenu::onHighscoreSubmit(eng::HttpClient*, eng::HttpResponse* response) {
    const HighscoreReply reply = HighscoreExchange::receive(response);
    if (reply.kind != HighscoreReply::Kind::Data) return;
    // A title screen that has gone keeps its nodes but nobody sees them: only what is stored
    // changes then.
    const bool shown = isRunning();
    HighscoreExchange::keepMessage(reply);
    if (shown && reply.inform && informLabel) informLabel->setText(DataHolder::inform);
    HighscoreExchange::noticeNewVersion(reply);
    HighscoreExchange::keepRank(reply);
    if (shown) {
        applyRank(DataHolder::rank);
        if (DataHolder::rank == 0 && rankLabel) rankLabel->setText("???");
    }
    HighscoreExchange::openPage(reply);
}
