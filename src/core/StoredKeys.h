// The keys under which the game's state is stored in the settings, and their kinds.
#pragma once

// Each key is read and written as one kind: a flag (bool), an integer (int) or a text.
namespace StoredKey {

enum class Kind { Flag, Integer, Text };

inline constexpr const char* kLevel = "level";          // integer, DataHolder::level
inline constexpr const char* kScore = "score";          // integer, DataHolder::score
inline constexpr const char* kChange = "change";        // integer, DataHolder::change
inline constexpr const char* kTarget = "lv_ms";         // integer, DataHolder::lv_ms
inline constexpr const char* kMoveType = "moveType";    // integer, DataHolder::moveType
inline constexpr const char* kConti = "conti";          // flag, DataHolder::conti
inline constexpr const char* kWin = "win";              // flag, DataHolder::win
inline constexpr const char* kSaveStr = "save_str";     // text, DataHolder::save_str
inline constexpr const char* kHighscore = "highscore";  // integer, DataHolder::highscore
inline constexpr const char* kRank = "rank";            // integer, DataHolder::rank
inline constexpr const char* kInform = "inform";        // text, DataHolder::inform
inline constexpr const char* kHasGift = "has_gift";     // flag, DataHolder::hasGift
inline constexpr const char* kGift = "gift";            // text, DataHolder::gift_url
inline constexpr const char* kSound = "sound";          // flag, AudioManager::SOUND_ENABLE
inline constexpr const char* kMusic = "music";          // flag, AudioManager::MUSIC_ENABLE
inline constexpr const char* kRate = "save_rate";       // integer, DataHolder::rate

// The menu's message when the service has sent none yet.
inline constexpr const char* kDefaultInform = "Welcome to Velmora !";

struct Entry {
    const char* key;
    Kind kind;
};

// Every stored key with its kind, in the order of the game's key table.
inline constexpr Entry kAll[] = {
    {kLevel, Kind::Integer},   {kScore, Kind::Integer}, {kChange, Kind::Integer},
    {kTarget, Kind::Integer},  {kMoveType, Kind::Integer}, {kConti, Kind::Flag},
    {kWin, Kind::Flag},        {kSaveStr, Kind::Text},  {kHighscore, Kind::Integer},
    {kRank, Kind::Integer},    {kInform, Kind::Text},   {kHasGift, Kind::Flag},
    {kGift, Kind::Text},       {kSound, Kind::Flag},    {kMusic, Kind::Flag},
    {kRate, Kind::Integer},
};

}  // namespace StoredKey
