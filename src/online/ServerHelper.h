// The highscore request's body and the store-query address.
#pragma once

#include <string>

class ServerHelper {
public:
    ServerHelper() = delete;

    // The body "Di=…&Gi=…&Gv=…&Gr=…&Dt=0&S=…&P=…", values as they are (no encoding).
    static std::string getHighScore(const std::string& deviceId, const std::string& gameId, int version, int gr,
                                    int score, const std::string& p);
    // The store-query address: the settings' base, then "?store=0".
    static std::string getStore();
};
