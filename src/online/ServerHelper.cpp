// Building the highscore request body and the store-query address.
#include "online/ServerHelper.h"

#include "app/GameSettings.h"

// Puts request texts together by plain concatenation, keeping no state and sending nothing itself;
// the field order is fixed, and Dt is 0 whatever the arguments are.
std::string ServerHelper::getHighScore(const std::string& deviceId, const std::string& gameId, int version, int gr,
                                       int score, const std::string& p) {
    return "Di=" + deviceId + "&Gi=" + gameId + "&Gv=" + std::to_string(version) + "&Gr=" + std::to_string(gr) +
           "&Dt=0&S=" + std::to_string(score) + "&P=" + p;
}

std::string ServerHelper::getStore() { return std::string(STORE_QUERY_URL) + "?store=" + std::to_string(0); }
