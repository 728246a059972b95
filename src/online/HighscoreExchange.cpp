// The highscore exchange: the request, and the reply's effects on the shared state and the host.
#include "online/HighscoreExchange.h"

#include "app/GameSettings.h"
#include "core/DataHolder.h"
#include "core/StoredKeys.h"
#include "engine/base/Links.h"
#include "engine/http/HttpClient.h"
#include "engine/http/HttpResponse.h"
#include "engine/settings/Settings.h"
#include "online/ServerHelper.h"
#include "platform/TradeHelper.h"

namespace HighscoreExchange {

namespace {

std::string& addressSetting() {
    static std::string url = HIGHSCORE_URL;
    return url;
}

}  // namespace

const std::string& address() { return addressSetting(); }

void setAddress(std::string url) { addressSetting() = url.empty() ? std::string(HIGHSCORE_URL) : std::move(url); }

void send(eng::HttpRequest::Callback handler) {
    TradeHelper::showLoading(true);
    eng::HttpRequest* request = eng::HttpRequest::create();
    if (!request) {
        // Nothing can be sent: the handler hears of it as of a request that never got a reply.
        if (handler) handler(&eng::HttpClient::instance(), nullptr);
        return;
    }
    request->setKind(eng::HttpRequest::Kind::Post);
    request->setUrl(address());
    request->setCallback(std::move(handler));
    const std::string deviceId = TradeHelper::getDeviceId();
    const std::string body = ServerHelper::getHighScore(deviceId, GAME_ID, kVersion, 1, DataHolder::highscore, "");
    request->setBody(body.data(), body.size());
    // The client holds the request until its reply is delivered; ours is the pool's, gone at the
    // end of the frame.
    eng::HttpClient::instance().send(request);
}

HighscoreReply receive(eng::HttpResponse* response) {
    TradeHelper::showLoading(false);
    const HighscoreReply reply =
        response ? readHighscoreReply(true, response->succeeded(), response->statusCode(), response->body())
                 : readHighscoreReply(false, false, 0, {});
    switch (reply.kind) {
        case HighscoreReply::Kind::NetworkError: TradeHelper::showToast("Network Error !", true); break;
        case HighscoreReply::Kind::Message: TradeHelper::showToast(reply.message.c_str(), true); break;
        case HighscoreReply::Kind::Malformed: TradeHelper::showToast("Fail with error message !", false); break;
        case HighscoreReply::Kind::Ignored:
        case HighscoreReply::Kind::Data: break;
    }
    return reply;
}

void keepMessage(const HighscoreReply& reply) {
    if (!reply.inform) return;
    DataHolder::inform = *reply.inform;
    eng::Settings::instance().setString(StoredKey::kInform, DataHolder::inform);
}

void noticeNewVersion(const HighscoreReply& reply) {
    if (reply.version > kVersion) TradeHelper::showNotification(DataHolder::inform.c_str(), STORE_URL);
}

void keepRank(const HighscoreReply& reply) {
    DataHolder::rank = reply.rank;
    eng::Settings::instance().setInt(StoredKey::kRank, DataHolder::rank);
}

void keepGift(const HighscoreReply& reply) {
    if (!reply.gift) return;
    eng::Settings& store = eng::Settings::instance();
    if (reply.gift->empty()) {
        DataHolder::hasGift = false;
        store.setBool(StoredKey::kHasGift, false);
        DataHolder::gift_url.clear();
        store.setString(StoredKey::kGift, DataHolder::gift_url);
    } else if (*reply.gift != DataHolder::gift_url) {
        DataHolder::hasGift = true;
        store.setBool(StoredKey::kHasGift, true);
        DataHolder::gift_url = *reply.gift;
        store.setString(StoredKey::kGift, DataHolder::gift_url);
    }
}

void openPage(const HighscoreReply& reply) {
    // The link comes from a server: only a web page is handed to the host.
    if (reply.link && eng::isWebLink(*reply.link)) TradeHelper::openHighscore(reply.link->c_str());
}

}  // namespace HighscoreExchange
