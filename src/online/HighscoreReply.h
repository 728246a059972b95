// What a reply of the highscore service says, read without touching the game: a pure function.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The reply as the game acts on it.
struct HighscoreReply {
    enum class Kind {
        NetworkError,  // no response, or the transfer failed: "Network Error !"
        Message,       // status 600: `message` is shown to the player
        Ignored,       // any other status: nothing is shown
        Malformed,     // status 200 whose body is not a JSON object: "Fail with error message !"
        Data,          // status 200 with a JSON object: the members below
    };
    Kind kind = Kind::Ignored;
    std::string message;                 // Message: the body as text
    std::optional<std::string> inform;   // "I", when it is a string
    int version = 0;                     // "V"; 0 when missing or not an integer
    int rank = 0;                        // "R"; 0 when missing or not an integer
    std::optional<std::string> gift;     // "Gf", when it is a string
    std::optional<std::string> link;     // "L", when it is a string
};

// Reads a reply: whether a response came at all, whether its transfer succeeded, its status and
// its body bytes. A 200 body is JSON text that ends at its first zero byte; surrounding white
// space is allowed, anything else after the value makes it malformed, and so does a root that is
// not an object. A member named twice counts once, its first occurrence.
HighscoreReply readHighscoreReply(bool hasResponse, bool transferred, long status, const std::vector<char>& body);
