// Sending the best score to the highscore service and the reply handling both scenes share.
#pragma once

#include <string>

#include "engine/http/HttpRequest.h"
#include "online/HighscoreReply.h"

namespace eng {
class HttpResponse;
}

namespace HighscoreExchange {

// The game's version, sent as "Gv" and compared with the reply's "V".
inline constexpr int kVersion = 16;

// The service's address: HIGHSCORE_URL, which the build fixes (make play builds the game for the
// port its local service listens on). Tests set another, for a server of their own; an empty
// one goes back to HIGHSCORE_URL.
const std::string& address();
void setAddress(std::string url);

// Shows the busy indicator and posts the best score with this device's id; `handler` gets the
// reply on the main thread. The HTTP client keeps the request until then.
void send(eng::HttpRequest::Callback handler);

// Hides the busy indicator and reads the reply, showing the toast of a failure, of the service's
// own text or of a malformed reply. Only a reply of kind Data goes on to the steps below.
HighscoreReply receive(eng::HttpResponse* response);

// The steps of a Data reply, in the order the scenes take them:
// "I": the message, kept in DataHolder::inform and stored.
void keepMessage(const HighscoreReply& reply);
// "V": a newer version brings the notice with the message and the store page.
void noticeNewVersion(const HighscoreReply& reply);
// "R": the rank, kept and stored (0 when the reply gives none).
void keepRank(const HighscoreReply& reply);
// "Gf": the gift link and its flag, kept and stored when they change (the game scene only).
void keepGift(const HighscoreReply& reply);
// "L": the highscore page, opened at once.
void openPage(const HighscoreReply& reply);

}  // namespace HighscoreExchange
