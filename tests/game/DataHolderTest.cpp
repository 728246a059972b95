// The shared game state: start values, and the stored keys through a real settings file.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "core/DataHolder.h"
#include "core/StoredKeys.h"
#include "game/support/GameFixture.h"

namespace {

// Checks the start values of the DataHolder fields and the table of stored keys, first against a
// literal list and then through a real settings database. A Snapshot copies the fields during
// static initialization, so the first test compares kAtStart and not the live fields, which other
// tests in the program may have changed. The database test walks StoredKey::kAll three times:
// reading defaults, writing, and reading again after a close and reopen. storedType opens the same
// file directly through SQLite, so the kind on disk is checked independently of Settings.
struct Snapshot {
    int level, change, score, lv_ms, moveType;
    bool conti, win;
    std::string save_str;
    int highscore, rank, rate;
    std::string inform;
    bool hasGift;
    std::string gift_url;
};

// The braces fill Snapshot by position, so this order must follow its member order. Many
// neighbours are ints, and two swapped ones would still compile. The strings are copied, so later
// changes to DataHolder don't reach a snapshot.
Snapshot snapshot() {
    return {DataHolder::level,    DataHolder::change,    DataHolder::score,  DataHolder::lv_ms,   DataHolder::moveType,
            DataHolder::conti,    DataHolder::win,       DataHolder::save_str, DataHolder::highscore, DataHolder::rank,
            DataHolder::rate,     DataHolder::inform,    DataHolder::hasGift, DataHolder::gift_url};
}

// Taken while the program starts, before any test has touched the fields.
const Snapshot kAtStart = snapshot();

TEST(DataHolder, FieldsHoldTheirStartValuesAtProgramStart) {
    EXPECT_EQ(kAtStart.level, 1);
    EXPECT_EQ(kAtStart.change, 2);
    EXPECT_EQ(kAtStart.score, 0);
    EXPECT_EQ(kAtStart.lv_ms, 0);
    EXPECT_EQ(kAtStart.moveType, 0);
    EXPECT_FALSE(kAtStart.conti);
    EXPECT_FALSE(kAtStart.win);
    EXPECT_EQ(kAtStart.save_str, "");
    EXPECT_EQ(kAtStart.highscore, 0);
    EXPECT_EQ(kAtStart.rank, 0);
    EXPECT_EQ(kAtStart.rate, 0);
    EXPECT_EQ(kAtStart.inform, "");
    EXPECT_FALSE(kAtStart.hasGift);
    EXPECT_EQ(kAtStart.gift_url, "");
}

TEST(StoredKeys, NamesAndKindsAreTheGamesKeyTable) {
    using StoredKey::Kind;
    // Order counts here: the test compares entry by entry with StoredKey::kAll, so a key moved in
    // one list must move in the other.
    const std::vector<std::pair<std::string, Kind>> expected = {
        {"level", Kind::Integer},    {"score", Kind::Integer}, {"change", Kind::Integer}, {"lv_ms", Kind::Integer},
        {"moveType", Kind::Integer}, {"conti", Kind::Flag},    {"win", Kind::Flag},       {"save_str", Kind::Text},
        {"highscore", Kind::Integer}, {"rank", Kind::Integer}, {"inform", Kind::Text},    {"has_gift", Kind::Flag},
        {"gift", Kind::Text},        {"sound", Kind::Flag},    {"music", Kind::Flag},     {"save_rate", Kind::Integer},
    };
    // A wrong size has to stop the test, because the loop below indexes kAll by the length of
    // expected.
    ASSERT_EQ(std::size(StoredKey::kAll), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(StoredKey::kAll[i].key, expected[i].first);
        EXPECT_EQ(StoredKey::kAll[i].kind, expected[i].second) << expected[i].first;
    }
    EXPECT_STREQ(StoredKey::kDefaultInform, "Welcome to Velmora !");
}

// Adds nothing to EngineTest but its own suite name. The test below asks for the settings file
// without opening one, so it relies on the base fixture for that.
class StoredKeysFile : public gametest::EngineTest {};

// The SQL type under which a key's value is stored in the file.
std::string storedType(const std::string& file, const std::string& key) {
    sqlite3* db = nullptr;
    std::string type = "<none>";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // typeof gives the storage class of this one value, so flags and integers both read as
        // "integer".
        if (sqlite3_prepare_v2(db, "SELECT typeof(value) FROM settings WHERE key = ?", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW) type = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        // The statement goes before the connection, since sqlite3_close refuses while one is still
        // open. Finalizing null does nothing, which covers a failed prepare.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return type;
}

TEST_F(StoredKeysFile, EveryKeyReadsItsDefaultUntilWrittenThenKeepsItsKindAcrossAReopen) {
    eng::Settings& s = eng::Settings::instance();
    // Kept as a copy because the path is needed after close, for the reopening and for storedType.
    const std::string file = s.file();
    using StoredKey::Kind;
    // Absent keys give the reader's default.
    for (const auto& e : StoredKey::kAll) {
        switch (e.kind) {
            case Kind::Flag:
                // Asking with both defaults rules out a fixed answer, and the second call also
                // shows that the first did not store its default.
                EXPECT_TRUE(s.getBool(e.key, true)) << e.key;
                EXPECT_FALSE(s.getBool(e.key, false)) << e.key;
                break;
            case Kind::Integer:
                EXPECT_EQ(s.getInt(e.key, 0), 0) << e.key;
                EXPECT_EQ(s.getInt(e.key, 1), 1) << e.key;
                break;
            case Kind::Text: EXPECT_EQ(s.getString(e.key, StoredKey::kDefaultInform), StoredKey::kDefaultInform) << e.key; break;
        }
    }
    EXPECT_EQ(s.getString(StoredKey::kInform, StoredKey::kDefaultInform), "Welcome to Velmora !");

    // Written values come back, as the kind they were written as, also from a reopened file.
    for (const auto& e : StoredKey::kAll) {
        switch (e.kind) {
            case Kind::Flag: s.setBool(e.key, true); break;
            // -1 differs from the defaults 0 and 1 used above and from the 0 passed when reading
            // back, so a lost write can't pass as a success.
            case Kind::Integer: s.setInt(e.key, -1); break;
            // The key is part of its own text, for example "3,1,save_str", so values mixed up
            // between keys would be noticed.
            case Kind::Text: s.setString(e.key, std::string("3,1,") + e.key); break;
        }
    }
    s.close();
    ASSERT_TRUE(s.open(file));
    for (const auto& e : StoredKey::kAll) {
        switch (e.kind) {
            case Kind::Flag:
                // The default is the opposite of the written value, so true can only come from the
                // file.
                EXPECT_TRUE(s.getBool(e.key, false)) << e.key;
                EXPECT_EQ(storedType(file, e.key), "integer") << e.key;
                break;
            case Kind::Integer:
                EXPECT_EQ(s.getInt(e.key, 0), -1) << e.key;
                EXPECT_EQ(storedType(file, e.key), "integer") << e.key;
                break;
            case Kind::Text:
                EXPECT_EQ(s.getString(e.key, ""), std::string("3,1,") + e.key) << e.key;
                EXPECT_EQ(storedType(file, e.key), "text") << e.key;
                break;
        }
    }
}

}  // namespace
