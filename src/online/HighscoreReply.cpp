// Reading the highscore service's reply with RapidJSON.
#include "online/HighscoreReply.h"

#include <rapidjson/document.h>

#include <algorithm>

namespace {

std::optional<std::string> stringMember(const rapidjson::Value& root, const char* name) {
    const auto it = root.FindMember(name);  // the first of several with the name
    if (it == root.MemberEnd() || !it->value.IsString()) return std::nullopt;
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

int intMember(const rapidjson::Value& root, const char* name) {
    const auto it = root.FindMember(name);
    return it != root.MemberEnd() && it->value.IsInt() ? it->value.GetInt() : 0;
}

}  // namespace

HighscoreReply readHighscoreReply(bool hasResponse, bool transferred, long status, const std::vector<char>& body) {
    HighscoreReply reply;
    // A transfer that failed may still carry a status and part of a body (one cut at the size
    // limit): nothing of it is taken.
    if (!hasResponse || !transferred) {
        reply.kind = HighscoreReply::Kind::NetworkError;
        return reply;
    }
    if (status == 600) {
        reply.kind = HighscoreReply::Kind::Message;
        reply.message.assign(body.begin(), body.end());
        return reply;
    }
    if (status != 200) {
        reply.kind = HighscoreReply::Kind::Ignored;
        return reply;
    }
    // The text ends at the first zero byte, if any.
    const auto end = std::find(body.begin(), body.end(), '\0');
    const std::string text(body.begin(), end);
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    if (doc.HasParseError() || !doc.IsObject()) {
        reply.kind = HighscoreReply::Kind::Malformed;
        return reply;
    }
    reply.kind = HighscoreReply::Kind::Data;
    reply.inform = stringMember(doc, "I");
    reply.version = intMember(doc, "V");
    reply.rank = intMember(doc, "R");
    reply.gift = stringMember(doc, "Gf");
    reply.link = stringMember(doc, "L");
    return reply;
}
