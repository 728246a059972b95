// The game's settings constants, fixed by the build; read-only for the game.
#pragma once

namespace GameSettings {

inline constexpr const char* GAME_ID = QUILLORY_GAME_ID;                  // 16-digit game identifier
inline constexpr const char* STORE_URL = QUILLORY_STORE_URL;              // the game's own store page
inline constexpr const char* DEVELOPER_URL = QUILLORY_DEVELOPER_URL;      // the maker's developer page
inline constexpr const char* PROMO_URL_1 = QUILLORY_PROMO_URL_1;          // promoted game 1
inline constexpr const char* PROMO_URL_2 = QUILLORY_PROMO_URL_2;          // promoted game 2
inline constexpr const char* PROMO_URL_3 = QUILLORY_PROMO_URL_3;          // promoted game 3
inline constexpr const char* PROMO_URL_4 = QUILLORY_PROMO_URL_4;          // promoted game 4
inline constexpr const char* HIGHSCORE_URL = QUILLORY_HIGHSCORE_URL;      // highscore submission
inline constexpr const char* STORE_QUERY_URL = QUILLORY_STORE_QUERY_URL;  // store-query service, ends in "/"

}  // namespace GameSettings

// The names the game's code uses.
using GameSettings::DEVELOPER_URL;
using GameSettings::GAME_ID;
using GameSettings::HIGHSCORE_URL;
using GameSettings::PROMO_URL_1;
using GameSettings::PROMO_URL_2;
using GameSettings::PROMO_URL_3;
using GameSettings::PROMO_URL_4;
using GameSettings::STORE_QUERY_URL;
using GameSettings::STORE_URL;
