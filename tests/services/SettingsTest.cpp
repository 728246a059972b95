// The settings store on real SQLite files: typed values, defaults, reopening, bad files, folders.
#include "TempDir.h"

#include "engine/settings/Settings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using eng::Settings;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs SQL on the file directly, as someone with the sqlite3 command would; returns the first
// column of the first row.
std::string sql(const std::string& file, const std::string& statement) {
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, statement.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
            if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
                result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            sqlite3_finalize(stmt);
        } else {
            result = std::string("error: ") + sqlite3_errmsg(db);
        }
    }
    sqlite3_close(db);
    return result;
}

std::vector<std::string> corruptCopies(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find(".corrupt-") != std::string::npos)
            found.push_back(entry.path().string());
    return found;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        file = dir / "settings.db";
    }
    qtest::TempDir dir;
    std::string file;
};

TEST_F(SettingsTest, ValuesReadBackTypedAndSurviveAReopen) {
    struct Value {
        std::string key;
        std::optional<bool> flag;
        std::optional<int> number;
        std::optional<std::string> text;
    };
    const std::vector<Value> values = {
        {"sound", false, {}, {}},
        {"music", true, {}, {}},
        {"level", {}, 7, {}},
        {"rate", {}, -1, {}},
        {"min", {}, INT_MIN, {}},
        {"max", {}, INT_MAX, {}},
        {"save_str", {}, {}, "1,2,3,4,5,0,"},
        {"empty", {}, {}, ""},
        {"unicode", {}, {}, "Welcome to Velmora ! \xc3\xa9\xe2\x98\x85"},
        {"zero", {}, {}, std::string("a\0b", 3)},
        {"a'); DROP TABLE settings; --", {}, 5, {}},
    };
    {
        Settings s;
        ASSERT_TRUE(s.open(file));
        for (const Value& v : values) {
            if (v.flag) s.setBool(v.key, *v.flag);
            if (v.number) s.setInt(v.key, *v.number);
            if (v.text) s.setString(v.key, *v.text);
        }
    }
    Settings s;
    ASSERT_TRUE(s.open(file));
    for (const Value& v : values) {
        SCOPED_TRACE(v.key);
        if (v.flag) {
            EXPECT_EQ(s.getBool(v.key, !*v.flag), *v.flag);
        }
        if (v.number) {
            EXPECT_EQ(s.getInt(v.key, 12345), *v.number);
        }
        if (v.text) {
            EXPECT_EQ(s.getString(v.key, "default"), *v.text);
        }
    }
    EXPECT_EQ(sql(file, "SELECT count(*) FROM settings"), std::to_string(values.size()));
}

TEST_F(SettingsTest, AKeyNeverWrittenReadsAsTheCallersDefault) {
    Settings s;
    ASSERT_TRUE(s.open(file));
    s.setInt("other", 3);
    EXPECT_TRUE(s.getBool("sound", true));
    EXPECT_FALSE(s.getBool("conti", false));
    EXPECT_EQ(s.getInt("level", 1), 1);
    EXPECT_EQ(s.getInt("level", 0), 0);
    EXPECT_EQ(s.getString("inform", "Welcome to Velmora !"), "Welcome to Velmora !");
    EXPECT_EQ(s.getString("LEVEL", "x"), "x");  // keys are case-sensitive
}

TEST_F(SettingsTest, KindsAreStoredAsIntegerAndTextForTheSqliteCommand) {
    {
        Settings s;
        ASSERT_TRUE(s.open(file));
        s.setBool("flag", true);
        s.setInt("number", 42);
        s.setString("text", "hello");
        s.setString("empty", "");
    }
    EXPECT_EQ(sql(file, "SELECT typeof(value) || ':' || value FROM settings WHERE key = 'flag'"), "integer:1");
    EXPECT_EQ(sql(file, "SELECT typeof(value) || ':' || value FROM settings WHERE key = 'number'"), "integer:42");
    EXPECT_EQ(sql(file, "SELECT typeof(value) || ':' || value FROM settings WHERE key = 'text'"), "text:hello");
    EXPECT_EQ(sql(file, "SELECT typeof(value) FROM settings WHERE key = 'empty'"), "text");
    EXPECT_EQ(sql(file, "PRAGMA journal_mode"), "wal");
}

TEST_F(SettingsTest, AValueOfAnotherKindReadsAsTheDefault) {
    {
        Settings s;
        ASSERT_TRUE(s.open(file));
        s.setString("text", "12");
        s.setInt("two", 2);
        s.setInt("zero", 0);
    }
    // Values someone may have put in by hand.
    sql(file, "INSERT INTO settings VALUES('big', 4294967296), ('null', NULL), ('real', 1.5), "
              "('blob', x'0102')");
    Settings s;
    ASSERT_TRUE(s.open(file));
    struct Case {
        const char* key;
        int asInt;
        bool asBool;
        const char* asText;
    };
    const std::vector<Case> cases = {
        {"text", -7, true, "12"},   {"two", 2, true, "d"},     {"zero", 0, false, "d"},
        {"big", -7, true, "d"},     {"null", -7, true, "d"},   {"real", -7, true, "d"},
        {"blob", -7, true, "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(s.getInt(c.key, -7), c.asInt);
        EXPECT_EQ(s.getBool(c.key, true), c.asBool);
        EXPECT_EQ(s.getString(c.key, "d"), c.asText);
    }
    // The last write decides the kind.
    s.setInt("text", 5);
    EXPECT_EQ(s.getInt("text", 0), 5);
    EXPECT_EQ(s.getString("text", "d"), "d");
}

TEST_F(SettingsTest, AClosedStoreReadsDefaultsAndIgnoresWritesWithOneWarning) {
    Settings s;
    EXPECT_FALSE(s.isOpen());
    testing::internal::CaptureStderr();
    s.setInt("level", 9);
    s.setString("inform", "x");
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.getInt("level", 1), 1);
    EXPECT_EQ(s.getString("inform", "d"), "d");
    EXPECT_TRUE(s.getBool("sound", true));
    // At most one line (another test in this program may already have had the warning).
    EXPECT_LE(std::count(warnings.begin(), warnings.end(), '\n'), 1);

    ASSERT_TRUE(s.open(file));
    s.close();
    EXPECT_FALSE(s.isOpen());
    s.setInt("level", 9);
    ASSERT_TRUE(s.open(file));
    EXPECT_EQ(s.getInt("level", 1), 1);
    EXPECT_EQ(s.file(), file);
}

TEST_F(SettingsTest, AFileThatIsNoDatabaseIsMovedAsideWithItsBytesKept) {
    // A real database's first bytes, cut short inside its header.
    std::string header;
    {
        Settings s;
        ASSERT_TRUE(s.open(dir / "real.db"));
        s.setInt("level", 3);
    }
    sql(dir / "real.db", "PRAGMA wal_checkpoint(TRUNCATE)");
    header = readFile(dir / "real.db").substr(0, 60);
    ASSERT_EQ(header.substr(0, 15), "SQLite format 3");

    struct Case {
        const char* name;
        std::string bytes;
        bool movedAside;
    };
    std::string garbage;
    for (int i = 0; i < 3000; ++i) garbage.push_back(static_cast<char>((i * 37 + 11) & 0xff));
    const std::vector<Case> cases = {
        {"text", std::string(2000, 'q') + " not a database", true},
        {"binary", garbage, true},
        {"truncated header", header, true},
        {"empty file", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qtest::TempDir place;
        const std::string path = place / "settings.db";
        writeFile(path, c.bytes);
        testing::internal::CaptureStderr();
        Settings s;
        const bool opened = s.open(path);
        const std::string warnings = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(opened);
        s.setInt("level", 4);
        EXPECT_EQ(s.getInt("level", 0), 4);
        const auto copies = corruptCopies(place.path());
        if (c.movedAside) {
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_EQ(readFile(copies[0]), c.bytes);
            EXPECT_EQ(fs::path(copies[0]).filename().string().rfind("settings.db.corrupt-", 0), 0u);
            EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
            EXPECT_NE(warnings.find("moved it to"), std::string::npos) << warnings;
        } else {
            EXPECT_TRUE(copies.empty());
            EXPECT_EQ(warnings, "");
        }
    }
}

TEST_F(SettingsTest, ASecondBadFileInTheSameSecondGetsItsOwnName) {
    for (int round = 0; round < 2; ++round) {
        writeFile(file, "garbage garbage garbage garbage garbage garbage garbage garbage");
        testing::internal::CaptureStderr();
        Settings s;
        EXPECT_TRUE(s.open(file));
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(corruptCopies(dir.path()).size(), 2u);
}

TEST_F(SettingsTest, OpeningWhereNoFileCanBeFailsAndMovesNothing) {
    writeFile(dir / "plain", "a file, not a folder");
    Settings s;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.open(dir / "plain/settings.db"));
    EXPECT_FALSE(s.open(""));
    fs::create_directory(dir / "folder.db");
    EXPECT_FALSE(s.open(dir / "folder.db"));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(readFile(dir / "plain"), "a file, not a folder");
    EXPECT_TRUE(corruptCopies(dir.path()).empty());
}

TEST_F(SettingsTest, OpenCreatesMissingFolders) {
    Settings s;
    ASSERT_TRUE(s.open(dir / "a/b/settings.db"));
    s.setBool("music", false);
    EXPECT_FALSE(s.getBool("music", true));
    EXPECT_TRUE(fs::exists(dir / "a/b/settings.db"));
}

// The player's stored state is theirs alone: folders made 0700, the file and its logs 0600,
// also for a file that was readable by others before.
TEST_F(SettingsTest, TheFoldersAndFilesItMakesAreThePlayersAlone) {
    const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    {
        Settings s;
        ASSERT_TRUE(s.open(dir / "private/deeper/settings.db"));
        s.setInt("level", 3);
        EXPECT_EQ(mode(dir / "private"), fs::perms::owner_all);
        EXPECT_EQ(mode(dir / "private/deeper"), fs::perms::owner_all);
        EXPECT_EQ(mode(dir / "private/deeper/settings.db"), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(mode(dir / "private/deeper/settings.db-wal"), fs::perms::owner_read | fs::perms::owner_write);
    }
    fs::permissions(dir / "private/deeper/settings.db", fs::perms::owner_read | fs::perms::owner_write |
                                                           fs::perms::group_read | fs::perms::others_read);
    Settings again;
    ASSERT_TRUE(again.open(dir / "private/deeper/settings.db"));
    EXPECT_EQ(again.getInt("level", 0), 3);
    EXPECT_EQ(mode(dir / "private/deeper/settings.db"), fs::perms::owner_read | fs::perms::owner_write);
}

// A group of writes lands whole or not at all: a process that dies inside one leaves the values
// of before; a group inside a group joins it.
TEST_F(SettingsTest, AGroupOfWritesLandsWholeOrNotAtAll) {
    const std::string file = dir / "grouped.db";
    {
        Settings s;
        ASSERT_TRUE(s.open(file));
        s.setInt("level", 3);
        s.setString("save_str", "old");
    }
    const pid_t child = ::fork();
    if (child == 0) {
        Settings s;
        if (!s.open(file)) ::_exit(2);
        Settings::Group outer(s);
        s.setInt("level", 4);
        {
            Settings::Group inner(s);
            s.setString("save_str", "new");
        }
        ::_exit(0);  // dies before the group ends: no destructor runs
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Settings s;
    ASSERT_TRUE(s.open(file));
    EXPECT_EQ(s.getInt("level", 0), 3);
    EXPECT_EQ(s.getString("save_str", ""), "old");
    {
        Settings::Group group(s);
        s.setInt("level", 5);
        s.setString("save_str", "newer");
        EXPECT_EQ(s.getInt("level", 0), 5);  // the group's own writes read back at once
    }
    s.close();
    ASSERT_TRUE(s.open(file));
    EXPECT_EQ(s.getInt("level", 0), 5);
    EXPECT_EQ(s.getString("save_str", ""), "newer");
}

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(SettingsTest, TheDataFolderFollowsOverrideThenXdgThenHome) {
    const std::string over = dir / "override";
    const std::string xdg = dir / "xdg";
    const std::string home = dir / "home";
    struct Case {
        const char* name;
        const char* overrideValue;
        const char* xdgValue;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"override wins", over.c_str(), xdg.c_str(), over},
        {"empty override is ignored", "", xdg.c_str(), xdg + "/tiles"},
        {"xdg", nullptr, xdg.c_str(), xdg + "/tiles"},
        {"relative xdg is ignored", nullptr, "relative/place", home + "/.local/share/tiles"},
        {"home", nullptr, nullptr, home + "/.local/share/tiles"},
    };
    ScopedEnv homeEnv("HOME", home.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv overrideEnv("QUILLORY_TEST_DATA_DIR", c.overrideValue);
        ScopedEnv xdgEnv("XDG_DATA_HOME", c.xdgValue);
        EXPECT_EQ(Settings::dataFolder("tiles", "QUILLORY_TEST_DATA_DIR"), c.expected);
        EXPECT_TRUE(fs::is_directory(c.expected));
    }
    ScopedEnv xdgEnv("XDG_DATA_HOME", xdg.c_str());
    EXPECT_EQ(Settings::dataFolder("tiles", nullptr), xdg + "/tiles");
    // A folder that cannot be made.
    writeFile(dir / "blocker", "x");
    ScopedEnv overrideEnv("QUILLORY_TEST_DATA_DIR", (dir / "blocker/inside").c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(Settings::dataFolder("tiles", "QUILLORY_TEST_DATA_DIR"), "");
    testing::internal::GetCapturedStderr();
}

TEST_F(SettingsTest, TheGameStoreIsOneSharedInstance) {
    EXPECT_EQ(&Settings::instance(), &Settings::instance());
    Settings& s = Settings::instance();
    ASSERT_TRUE(s.open(file));
    s.setInt("highscore", 1200);
    s.close();
    Settings other;
    ASSERT_TRUE(other.open(file));
    EXPECT_EQ(other.getInt("highscore", 0), 1200);
}

}  // namespace
