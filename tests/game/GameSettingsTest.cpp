// The settings constants fixed by the build.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "app/GameSettings.h"

namespace {

TEST(GameSettings, TheGameIdentifierHasSixteenDigitsAndTheLinksAreSet) {
    const std::string id = GAME_ID;
    EXPECT_EQ(id.size(), 16u);
    // The cast matters because isdigit is undefined for negative values other than EOF, which a
    // plain char can hold.
    for (char c : id) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c))) << id;
    EXPECT_EQ(id, QUILLORY_GAME_ID);
    for (const char* link : {STORE_URL, DEVELOPER_URL, PROMO_URL_1, PROMO_URL_2, PROMO_URL_3, PROMO_URL_4, HIGHSCORE_URL,
                             STORE_QUERY_URL}) {
        const std::string s = link;
        EXPECT_TRUE(s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0) << s;
    }
    EXPECT_STREQ(STORE_URL, QUILLORY_STORE_URL);
    EXPECT_STREQ(HIGHSCORE_URL, QUILLORY_HIGHSCORE_URL);
    const std::string storeQuery = STORE_QUERY_URL;
    EXPECT_EQ(storeQuery.back(), '/') << storeQuery;
    EXPECT_EQ(storeQuery.find('?'), std::string::npos) << storeQuery;
}

}  // namespace
