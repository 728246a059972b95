// The settings store on real SQLite files: typed values, defaults, reopening, bad files, folders,
// and a stored run on a folder that cannot be written or a disk that is full.
#include "TempDir.h"
#include "support/TestText.h"

#include "engine/settings/Settings.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using eng::Settings;

using qtest::readFile;
using qtest::writeFile;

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
}

// A file that others could read or write (restored from a backup, say, with the -wal and -shm of
// a run that died) is narrowed to the player alone when it is opened, its companions with it,
// whatever the group's and others' bits were; what the -wal held is still read.
TEST_F(SettingsTest, AFileOpenToOthersIsNarrowedWithItsLogsWhateverItsMode) {
    const auto mode = [](const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions() & fs::perms::all); };
    const unsigned modes[] = {0640, 0660, 0620, 0604, 0606, 0602, 0644, 0664, 0666, 0660 | 0004, 0670, 0607};
    for (const unsigned before : modes) {
        SCOPED_TRACE(testing::Message() << "mode " << std::oct << before);
        const std::string file = dir / ("open-" + std::to_string(before) + ".db");
        // A run that dies inside its writes leaves them in the -wal, beside the -shm.
        const pid_t child = ::fork();
        if (child == 0) {
            Settings s;
            if (!s.open(file)) ::_exit(2);
            s.setInt("level", 7);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        for (const char* suffix : {"", "-wal", "-shm"}) {
            ASSERT_TRUE(fs::exists(file + suffix)) << suffix;
            ASSERT_EQ(::chmod((file + suffix).c_str(), before), 0) << suffix;
        }
        Settings again;
        ASSERT_TRUE(again.open(file));
        EXPECT_EQ(again.getInt("level", 0), 7);
        for (const char* suffix : {"", "-wal", "-shm"}) {
            if (!fs::exists(file + suffix)) continue;
            EXPECT_EQ(mode(file + suffix), 0600u) << "settings.db" << suffix << " is " << std::oct << mode(file + suffix);
        }
    }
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

// A launcher that opens the file after the game has started (the web page) says so first: what
// waits for the store runs as that open ends, with the file's values, whether or not it opened.
TEST_F(SettingsTest, WhenReadyRunsAtOnceUnlessTheFileIsOpenedLaterThenAsThatOpenEnds) {
    {
        Settings seed;
        ASSERT_TRUE(seed.open(file));
        seed.setInt("save_rate", 4);
    }
    Settings s;
    std::vector<std::string> ran;
    EXPECT_TRUE(s.ready());
    s.whenReady([&] { ran.push_back("closed " + std::to_string(s.getInt("save_rate", 0))); });
    EXPECT_EQ(ran, std::vector<std::string>{"closed 0"}) << "no open to wait for: at once";

    ran.clear();
    s.openLater();
    EXPECT_FALSE(s.ready());
    s.whenReady([&] { ran.push_back("first " + std::to_string(s.getInt("save_rate", 0))); });
    s.whenReady([&] {
        ran.push_back("second");
        s.whenReady([&] { ran.push_back("asked from inside"); });
    });
    EXPECT_TRUE(ran.empty());
    s.close();
    EXPECT_TRUE(ran.empty()) << "a close is no open";
    ASSERT_TRUE(s.open(file));
    EXPECT_TRUE(s.ready());
    EXPECT_EQ(ran, (std::vector<std::string>{"first 4", "second", "asked from inside"}));

    // An open that fails ends the wait all the same: the store reads its defaults.
    ran.clear();
    s.openLater();
    s.whenReady([&] { ran.push_back(s.isOpen() ? "open" : "closed"); });
    EXPECT_FALSE(s.open((fs::path(file) / "inside.db").string()));
    EXPECT_EQ(ran, std::vector<std::string>{"closed"});
    ran.clear();
    s.whenReady([&] { ran.push_back("after"); });
    EXPECT_EQ(ran, std::vector<std::string>{"after"});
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

// ---- A stored run where nothing can be written ----
//
// Each case runs in a child process, which may give up what this one must keep: root's right to
// write anywhere (a player is never root, and for root a folder's mode stops nothing), and its
// view of the mounts (a read-only bind or a tiny full tmpfs over the store's folder, seen by that
// child alone). The child reports "name=value" lines down a pipe.

using Report = std::map<std::string, std::string>;

// The lines of stderr in a report, where each line ends in '|'.
long lines(const std::string& flat) { return std::count(flat.begin(), flat.end(), '|'); }

// The folder's files but the settings file (and, when asked, its -wal and -shm).
std::map<std::string, std::string> others(std::map<std::string, std::string> files, bool withCompanions) {
    files.erase("settings.db");
    if (!withCompanions) {
        files.erase("settings.db-wal");
        files.erase("settings.db-shm");
    }
    return files;
}

// Runs body in a child; its report, or "error" when the child died or threw.
Report inChild(const std::function<Report()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return {{"error", "no pipe"}};
    const pid_t child = ::fork();
    if (child < 0) return {{"error", "no fork"}};
    if (child == 0) {
        ::close(fds[0]);
        std::string text;
        try {
            for (const auto& [name, value] : body()) {
                std::string flat = value;
                std::replace(flat.begin(), flat.end(), '\n', '|');
                text += name + "=" + flat + "\n";
            }
        } catch (const std::exception& e) {
            text = std::string("error=") + e.what() + "\n";
        }
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) ::_exit(3);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {{"error", "the child died: " + text}};
    Report report;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) report[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 1;
    }
    return report;
}

// In the child: from here on file modes bind it as they bind a player. Root hands the tree to an
// unprivileged user and becomes that user. Returns why not, or "".
std::string beAPlayer(const std::string& tree) {
    if (::geteuid() != 0) return "";
    constexpr uid_t kUser = 65534;
    constexpr gid_t kGroup = 65534;
    if (::lchown(tree.c_str(), kUser, kGroup) != 0) return "cannot hand the folder over";
    for (const auto& entry : fs::recursive_directory_iterator(tree))
        if (::lchown(entry.path().c_str(), kUser, kGroup) != 0) return "cannot hand a file over";
    if (::setgroups(0, nullptr) != 0 || ::setgid(kGroup) != 0 || ::setuid(kUser) != 0) return "cannot leave root";
    return ::geteuid() == kUser ? "" : "still root";
}

// In the child, as a player: the store's folder, or its file, made read-only. Returns why not, or "".
std::string readOnlyFolder(const std::string& root, const std::string& folder, const std::string&) {
    if (std::string why = beAPlayer(root); !why.empty()) return why;
    return ::chmod(folder.c_str(), 0555) == 0 ? "" : "cannot chmod";
}

std::string readOnlyFile(const std::string& root, const std::string&, const std::string& file) {
    if (std::string why = beAPlayer(root); !why.empty()) return why;
    return ::chmod(file.c_str(), 0444) == 0 ? "" : "cannot chmod";
}

// In the child: mounts of its own, seen by no other process. Returns why not, or "".
std::string ownMounts() {
    if (::unshare(CLONE_NEWNS) != 0) {
        // Not root: a user namespace of its own, where it may mount, mapped onto itself.
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return "no mount namespace here";
        writeFile("/proc/self/setgroups", "deny");
        writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "cannot make the mounts private";
    return "";
}

std::string mountReadOnly(const std::string& folder) {
    if (std::string why = ownMounts(); !why.empty()) return why;
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return "cannot bind the folder read-only";
    return ::access(folder.c_str(), W_OK) != 0 && errno == EROFS ? "" : "the folder is still writable";
}

// Fills the file system of folder: a filler file grows until the disk refuses more.
std::string fillDisk(const std::string& folder) {
    std::FILE* filler = std::fopen((folder + "/filler").c_str(), "wb");
    if (!filler) return "no filler file";
    std::setvbuf(filler, nullptr, _IONBF, 0);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    while (std::fwrite("f", 1, 1, filler) == 1) {
    }
    const int err = errno;
    std::fclose(filler);
    return err == ENOSPC ? "" : "the disk did not fill";
}

// A small tmpfs over folder, holding the files given, then filled to the last byte.
std::string mountFullDisk(const std::string& folder, const std::map<std::string, std::string>& files) {
    if (std::string why = ownMounts(); !why.empty()) return why;
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0) return "cannot mount a tmpfs";
    for (const auto& [name, bytes] : files) writeFile(folder + "/" + name, bytes);
    return fillDisk(folder);
}

std::map<std::string, std::string> folderBytes(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = readFile(entry.path().string());
    return files;
}

// The player's run as the game stores it.
constexpr int kLevel = 7;
constexpr int kBest = 1200;
const std::string kBoard = "3,1,4,1,5,9,2,6,5,3,5,";

void storeRun(const std::string& file) {
    Settings s;
    ASSERT_TRUE(s.open(file));
    s.setInt("level", kLevel);
    s.setInt("best", kBest);
    s.setString("board", kBoard);
    s.setBool("conti", true);
    s.close();
    ASSERT_FALSE(fs::exists(file + "-wal"));  // a clean close leaves the main file alone
}

// A writer that dies with its last write in the -wal, not yet in the main file.
void dieWithWriteInWal(const std::string& file, int level) {
    const pid_t writer = ::fork();
    if (writer == 0) {
        Settings s;
        if (!s.open(file)) ::_exit(2);
        s.setInt("level", level);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(writer, &status, 0);
}

// Undoes the modes a case left, so that the folder can be removed.
void makeRemovable(const std::string& tree) {
    std::error_code ec;
    fs::permissions(tree, fs::perms::owner_all, fs::perm_options::add, ec);
    for (const auto& entry : fs::recursive_directory_iterator(tree, ec))
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
}

TEST(SettingsUnwritableTest, AStoredRunReadsAsStoredAndSetsAreIgnoredWithOneWarning) {
    struct Case {
        const char* name;
        std::string folder;  // the store's folder, in the case's own temporary folder
        // In the child: makes the store unwritable; returns why it cannot be done here, or "".
        std::function<std::string(const std::string& root, const std::string& folder, const std::string& file)> unwritable;
        int level;            // the level that reads back
        bool companionsKept;  // no -wal or -shm appears either
    };
    const std::vector<Case> cases = {
        {"read-only folder", "run", readOnlyFolder, kLevel, true},
        {"read-only folder whose name an URI would misread", "run ?#%41 &mode=rw", readOnlyFolder, kLevel, true},
        {"read-only file in a writable folder", "run", readOnlyFile, kLevel, true},
        {"read-only file system", "run",
         [](const std::string&, const std::string& folder, const std::string&) { return mountReadOnly(folder); },
         kLevel, true},
        {"read-only file system, the last write still in the -wal", "run",
         [](const std::string&, const std::string& folder, const std::string& file) {
             dieWithWriteInWal(file, 12);
             if (!fs::exists(file + "-wal") || fs::file_size(file + "-wal") == 0) return std::string("no -wal left");
             return mountReadOnly(folder);
         },
         12, true},
        {"full disk, no room for the -wal and -shm", "run",
         [](const std::string&, const std::string& folder, const std::string& file) {
             return mountFullDisk(folder, {{"settings.db", readFile(file)}});
         },
         kLevel, false},
    };
    std::vector<std::string> skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qtest::TempDir root;
        ASSERT_FALSE(root.path().empty());
        const std::string folder = root / c.folder;
        const std::string file = folder + "/settings.db";
        storeRun(file);
        const Report r = inChild([&] {
            if (std::string why = c.unwritable(root.path(), folder, file); !why.empty()) return Report{{"skip", why}};
            Report out;
            const auto before = folderBytes(folder);
            testing::internal::CaptureStderr();
            Settings s;
            out["open"] = std::to_string(s.open(file));
            out["openWarnings"] = testing::internal::GetCapturedStderr();
            out["readOnly"] = std::to_string(s.readOnly());
            out["level"] = std::to_string(s.getInt("level", -1));
            out["best"] = std::to_string(s.getInt("best", -1));
            out["board"] = s.getString("board", "none");
            out["conti"] = std::to_string(s.getBool("conti", false));

            testing::internal::CaptureStderr();
            s.setInt("level", 30);
            s.setString("board", "0,0,0,");
            {
                Settings::Group group(s);
                s.setInt("best", 9999);
                s.setBool("conti", false);
            }
            s.setInt("level", 31);
            out["setWarnings"] = testing::internal::GetCapturedStderr();
            out["levelAfter"] = std::to_string(s.getInt("level", -1));
            out["bestAfter"] = std::to_string(s.getInt("best", -1));
            out["boardAfter"] = s.getString("board", "none");
            out["contiAfter"] = std::to_string(s.getBool("conti", false));
            out["writes"] = std::to_string(s.writeCount());
            s.close();

            // The next session is told again, once.
            testing::internal::CaptureStderr();
            Settings again;
            out["againReadOnly"] = std::to_string(again.open(file) && again.readOnly());
            again.setInt("level", 40);
            again.setInt("level", 41);
            out["againWarnings"] = testing::internal::GetCapturedStderr();
            again.close();

            auto after = folderBytes(folder);
            out["fileSame"] = std::to_string(after["settings.db"] == before.at("settings.db"));
            out["othersSame"] = std::to_string(others(after, c.companionsKept) == others(before, c.companionsKept));
            out["corrupt"] = std::to_string(corruptCopies(folder).size());
            return out;
        });
        makeRemovable(root.path());
        ASSERT_EQ(r.count("error"), 0u) << r.at("error");
        if (r.count("skip")) {
            skipped.push_back(std::string(c.name) + ": " + r.at("skip"));
            continue;
        }
        EXPECT_EQ(r.at("open"), "1");
        EXPECT_EQ(r.at("openWarnings"), "");
        EXPECT_EQ(r.at("readOnly"), "1");
        EXPECT_EQ(r.at("level"), std::to_string(c.level));
        EXPECT_EQ(r.at("best"), std::to_string(kBest));
        EXPECT_EQ(r.at("board"), kBoard);
        EXPECT_EQ(r.at("conti"), "1");
        // Five writes, a group among them: one warning, and nothing changed.
        EXPECT_EQ(lines(r.at("setWarnings")), 1) << r.at("setWarnings");
        EXPECT_NE(r.at("setWarnings").find("cannot be written"), std::string::npos) << r.at("setWarnings");
        EXPECT_EQ(r.at("levelAfter"), std::to_string(c.level));
        EXPECT_EQ(r.at("bestAfter"), std::to_string(kBest));
        EXPECT_EQ(r.at("boardAfter"), kBoard);
        EXPECT_EQ(r.at("contiAfter"), "1");
        EXPECT_EQ(r.at("writes"), "0");
        EXPECT_EQ(r.at("againReadOnly"), "1");
        EXPECT_EQ(lines(r.at("againWarnings")), 1) << r.at("againWarnings");
        // Byte for byte; where the disk is full SQLite's first try may leave empty companions.
        EXPECT_EQ(r.at("fileSame"), "1");
        EXPECT_EQ(r.at("othersSame"), "1");
        EXPECT_EQ(r.at("corrupt"), "0");
    }
    if (!skipped.empty()) {
        std::string list;
        for (const std::string& s : skipped) list += s + "; ";
        GTEST_SKIP() << "not on this machine: " << list;
    }
}

// Where nothing can be written and no run is stored, open fails as it always did, with one
// warning; only a file that is really no database is moved aside, when the folder lets it.
TEST(SettingsUnwritableTest, NoStoredRunWhereNothingCanBeWrittenFailsAsBefore) {
    const auto fullDisk = [](const std::string&, const std::string& folder, const std::string& file) {
        std::map<std::string, std::string> files;
        if (fs::exists(file)) files["settings.db"] = readFile(file);
        return mountFullDisk(folder, files);
    };
    const std::string garbage = std::string(3000, 'q') + " not a database";
    struct Case {
        const char* name;
        std::optional<std::string> bytes;  // the stored file's, or no file
        std::function<std::string(const std::string&, const std::string&, const std::string&)> unwritable;
        bool opens;
        bool movedAside;
        long warnings;
    };
    const std::vector<Case> cases = {
        {"no file, read-only folder", std::nullopt, readOnlyFolder, false, false, 1},
        {"no file, full disk", std::nullopt, fullDisk, false, false, 1},
        {"an empty file, read-only folder", "", readOnlyFolder, false, false, 1},
        {"a database of something else, read-only file", "other", readOnlyFile, false, false, 1},
        {"no database, read-only folder", garbage, readOnlyFolder, false, false, 1},
        // The folder lets it be moved aside, as it always was, and a fresh store begins.
        {"no database, read-only file", garbage, readOnlyFile, true, true, 1},
        // Moved aside (a rename needs no room), and no fresh store fits.
        {"no database, full disk", garbage, fullDisk, false, true, 2},
    };
    std::vector<std::string> skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qtest::TempDir root;
        ASSERT_FALSE(root.path().empty());
        const std::string folder = root / "run";
        const std::string file = folder + "/settings.db";
        fs::create_directory(folder);
        std::string bytes;
        if (c.bytes && *c.bytes == "other") {
            sql(file, "CREATE TABLE other(x)");
            bytes = readFile(file);
        } else if (c.bytes) {
            bytes = *c.bytes;
            writeFile(file, bytes);
        }
        const Report r = inChild([&] {
            if (std::string why = c.unwritable(root.path(), folder, file); !why.empty()) return Report{{"skip", why}};
            Report out;
            testing::internal::CaptureStderr();
            Settings s;
            out["open"] = std::to_string(s.open(file));
            out["warnings"] = testing::internal::GetCapturedStderr();
            out["readOnly"] = std::to_string(s.readOnly());
            s.setInt("level", 4);
            out["level"] = std::to_string(s.getInt("level", -1));
            s.close();
            const auto copies = corruptCopies(folder);
            out["corrupt"] = std::to_string(copies.size());
            out["aside"] = copies.empty() ? "" : readFile(copies[0]);
            out["bytes"] = fs::exists(file) ? readFile(file) : "";
            return out;
        });
        makeRemovable(root.path());
        ASSERT_EQ(r.count("error"), 0u) << r.at("error");
        if (r.count("skip")) {
            skipped.push_back(std::string(c.name) + ": " + r.at("skip"));
            continue;
        }
        EXPECT_EQ(r.at("open"), std::to_string(c.opens));
        EXPECT_EQ(r.at("readOnly"), "0");
        EXPECT_EQ(lines(r.at("warnings")), c.warnings) << r.at("warnings");
        EXPECT_EQ(r.at("level"), c.opens ? "4" : "-1");
        EXPECT_EQ(r.at("corrupt"), c.movedAside ? "1" : "0");
        if (c.movedAside) {
            EXPECT_EQ(r.at("aside"), bytes);
        } else {
            // Left as it was; where there was none, at most an empty one was made.
            EXPECT_EQ(r.at("bytes"), bytes);
        }
    }
    if (!skipped.empty()) {
        std::string list;
        for (const std::string& s : skipped) list += s + "; ";
        GTEST_SKIP() << "not on this machine: " << list;
    }
}

// The disk fills while the game plays: every write keeps the value of before, a group lands
// whole or not at all, the warning comes once until a write works again, and once there is room
// the writes land as ever.
TEST(SettingsUnwritableTest, AFullDiskWhilePlayingKeepsTheOldValuesAndWarnsOnceUntilAWriteWorks) {
    qtest::TempDir root;
    ASSERT_FALSE(root.path().empty());
    const std::string folder = root / "run";
    const std::string file = folder + "/settings.db";
    fs::create_directory(folder);
    const Report r = inChild([&] {
        if (std::string why = ownMounts(); !why.empty()) return Report{{"skip", why}};
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=512k,mode=0700") != 0)
            return Report{{"skip", "cannot mount a tmpfs"}};
        Report out;
        Settings s;
        out["open"] = std::to_string(s.open(file));
        s.setInt("level", 3);
        s.setString("board", "old");
        s.setBool("conti", true);
        // Kept back, to leave room for a little but not for everything.
        writeFile(folder + "/spare", std::string(64 * 1024, 's'));
        out["fill"] = fillDisk(folder);

        testing::internal::CaptureStderr();
        for (int i = 0; i < 5; ++i) s.setInt("level", 10 + i);
        out["levelFull"] = std::to_string(s.getInt("level", -1));
        {
            // Fails at its commit.
            Settings::Group group(s);
            s.setInt("level", 20);
            s.setString("board", "small");
        }
        out["levelSmallGroup"] = std::to_string(s.getInt("level", -1));
        out["boardSmallGroup"] = s.getString("board", "none");
        std::error_code ec;
        fs::remove(folder + "/spare", ec);
        {
            // Its second write outgrows the page cache and the room left, and fails on the spot;
            // the third would fit, but must not land without it.
            Settings::Group group(s);
            s.setInt("level", 21);
            s.setString("board", std::string(3 << 20, 'b'));
            s.setBool("conti", false);
        }
        out["levelBigGroup"] = std::to_string(s.getInt("level", -1));
        out["boardBigGroup"] = s.getString("board", "none");
        out["contiBigGroup"] = std::to_string(s.getBool("conti", false));
        out["fullWarnings"] = testing::internal::GetCapturedStderr();

        // Room again. Each kind of write that works ends the quiet: the next failure (a text
        // larger than the whole disk) is told again.
        fs::remove(folder + "/filler", ec);
        testing::internal::CaptureStderr();
        s.setInt("level", 30);
        out["levelRoom"] = std::to_string(s.getInt("level", -1));
        s.setString("board", std::string(1 << 20, 'c'));
        s.setString("board", std::string(1 << 20, 'c'));
        out["afterSetWarnings"] = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        {
            Settings::Group group(s);
            s.setInt("level", 31);
            s.setString("board", "new");
            s.setBool("conti", false);
        }
        out["levelGroupRoom"] = std::to_string(s.getInt("level", -1));
        s.setString("board", std::string(1 << 20, 'd'));
        s.setString("board", std::string(1 << 20, 'd'));
        out["afterGroupWarnings"] = testing::internal::GetCapturedStderr();
        out["boardAgain"] = s.getString("board", "none");
        s.close();
        fs::remove(folder + "/filler", ec);

        Settings reopened;
        out["reopened"] = std::to_string(reopened.open(file) && !reopened.readOnly());
        out["levelReopened"] = std::to_string(reopened.getInt("level", -1));
        out["boardReopened"] = reopened.getString("board", "none");
        out["contiReopened"] = std::to_string(reopened.getBool("conti", true));
        reopened.close();
        out["check"] = sql(file, "PRAGMA integrity_check");
        out["corrupt"] = std::to_string(corruptCopies(folder).size());
        return out;
    });
    ASSERT_EQ(r.count("error"), 0u) << r.at("error");
    if (r.count("skip")) GTEST_SKIP() << "not on this machine: " << r.at("skip");
    ASSERT_EQ(r.at("open"), "1");
    ASSERT_EQ(r.at("fill"), "");
    EXPECT_EQ(r.at("levelFull"), "3");
    EXPECT_EQ(r.at("levelSmallGroup"), "3");
    EXPECT_EQ(r.at("boardSmallGroup"), "old");
    EXPECT_EQ(r.at("levelBigGroup"), "3");
    EXPECT_EQ(r.at("boardBigGroup"), "old");
    EXPECT_EQ(r.at("contiBigGroup"), "1");
    // Five writes and two groups failed: told once.
    EXPECT_EQ(lines(r.at("fullWarnings")), 1) << r.at("fullWarnings");
    EXPECT_NE(r.at("fullWarnings").find("full"), std::string::npos) << r.at("fullWarnings");
    EXPECT_EQ(r.at("levelRoom"), "30");
    EXPECT_EQ(r.at("levelGroupRoom"), "31");
    // A write worked in between: the next failure is told again, once.
    EXPECT_EQ(lines(r.at("afterSetWarnings")), 1) << r.at("afterSetWarnings");
    EXPECT_EQ(lines(r.at("afterGroupWarnings")), 1) << r.at("afterGroupWarnings");
    EXPECT_EQ(r.at("boardAgain"), "new");
    EXPECT_EQ(r.at("reopened"), "1");
    EXPECT_EQ(r.at("levelReopened"), "31");
    EXPECT_EQ(r.at("boardReopened"), "new");
    EXPECT_EQ(r.at("contiReopened"), "0");
    EXPECT_EQ(r.at("check"), "ok");
    EXPECT_EQ(r.at("corrupt"), "0");
}

// A crash in the middle of a checkpoint leaves a main file that reads as broken without its
// -wal. Where the disk is too full for the -shm that reading the -wal needs, the file must not
// be taken for no database: it is left as it is, and reads whole once there is room.
TEST(SettingsUnwritableTest, AFileWhoseLastWritesAreInTheWalIsNotMovedAsideOnAFullDisk) {
    qtest::TempDir root;
    ASSERT_FALSE(root.path().empty());
    const std::string folder = root / "run";
    const std::string file = folder + "/settings.db";
    storeRun(file);
    dieWithWriteInWal(file, 12);
    ASSERT_GT(fs::file_size(file + "-wal"), 32u);
    fs::remove(file + "-shm");  // SQLite makes it again from the -wal
    // The settings table's page, torn in the main file; its whole copy is in the -wal.
    std::string main = readFile(file);
    ASSERT_GE(main.size(), 8192u);
    std::fill(main.begin() + 4096, main.begin() + 8192, '\x5a');
    writeFile(file, main);
    const std::string wal = readFile(file + "-wal");

    const Report r = inChild([&] {
        if (std::string why = mountFullDisk(folder, {{"settings.db", main}, {"settings.db-wal", wal}}); !why.empty())
            return Report{{"skip", why}};
        Report out;
        testing::internal::CaptureStderr();
        Settings s;
        out["open"] = std::to_string(s.open(file));
        out["warnings"] = testing::internal::GetCapturedStderr();
        s.close();
        out["corrupt"] = std::to_string(corruptCopies(folder).size());
        out["mainSame"] = std::to_string(readFile(file) == main);
        out["walSame"] = std::to_string(readFile(file + "-wal") == wal);
        std::error_code ec;
        fs::remove(folder + "/filler", ec);
        Settings roomy;
        out["roomy"] = std::to_string(roomy.open(file) && !roomy.readOnly());
        out["level"] = std::to_string(roomy.getInt("level", -1));
        out["board"] = roomy.getString("board", "none");
        return out;
    });
    ASSERT_EQ(r.count("error"), 0u) << r.at("error");
    if (r.count("skip")) GTEST_SKIP() << "not on this machine: " << r.at("skip");
    EXPECT_EQ(r.at("open"), "0");
    EXPECT_EQ(lines(r.at("warnings")), 1) << r.at("warnings");
    EXPECT_EQ(r.at("corrupt"), "0");
    EXPECT_EQ(r.at("mainSame"), "1");
    EXPECT_EQ(r.at("walSame"), "1");
    EXPECT_EQ(r.at("roomy"), "1");
    EXPECT_EQ(r.at("level"), "12");
    EXPECT_EQ(r.at("board"), kBoard);
}

}  // namespace
