// Typed settings over SQLite: opening (with a corrupt file moved aside, an unwritable one shown
// read-only), reads and durable writes.
#include "engine/settings/Settings.h"

#include "engine/base/Files.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace eng {

namespace {

namespace fs = std::filesystem;

bool isCorruption(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Runs one statement to its end; the first column of its first row goes to firstColumn.
int run(sqlite3* db, const char* sql, std::string* firstColumn = nullptr) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    bool first = true;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (first && firstColumn) {
            const auto* text = sqlite3_column_text(stmt, 0);
            *firstColumn = text ? reinterpret_cast<const char*>(text) : "";
        }
        first = false;
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string timeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Renames the file and its journal companions to one free "<file>.corrupt-<stamp>[-n]" set, so
// that the moved files still open together in sqlite3. Returns the new name, or "" on failure.
std::string moveAside(const std::string& file) {
    const std::string stamp = file + ".corrupt-" + timeStamp();
    std::string aside = stamp;
    std::error_code ec;
    for (int n = 2; fs::exists(aside, ec) || fs::exists(aside + "-wal", ec); ++n)
        aside = stamp + "-" + std::to_string(n);
    fs::rename(file, aside, ec);
    if (ec) return "";
    for (const char* companion : {"-wal", "-shm"}) {
        if (fs::exists(file + companion, ec)) fs::rename(file + companion, aside + companion, ec);
    }
    return aside;
}

// Creates the folder and any missing parent readable by the player alone (0700), as the desktop's
// base-directory rules ask of a data folder; folders that exist keep their modes.
void makePrivateFolders(const fs::path& folder) {
    fs::path built;
    for (const fs::path& part : folder) {
        built /= part;
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
}

// The group's and others' bits taken off a regular file that is open.
void narrowToOwner(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0077) != 0) ::fchmod(fd, st.st_mode & 0700);
}

// The settings file readable by the player alone: made 0600 when new, narrowed to 0600 when it is
// not. SQLite makes its log files with the file's mode, but keeps the mode of ones it finds (the
// -wal and -shm of a run that died, restored beside the file): those are narrowed too.
void makePrivateFile(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    narrowToOwner(fd);
    ::close(fd);
    for (const char* companion : {"-wal", "-shm"}) {
        const int log = ::open((file + companion).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (log < 0) continue;
        narrowToOwner(log);
        ::close(log);
    }
}

// A regular file with something in it: a stored run that may be shown read-only. An empty file
// (or none) holds nothing to show.
bool holdsData(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Whether the -wal holds frames that the main file lacks (its 32-byte header alone holds none).
bool walHasFrames(const std::string& file) {
    struct stat st {};
    return ::stat((file + "-wal").c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 32;
}

// The file as an SQLite URI that opens it immutable: read-only, no locks, no companions made.
// The path is made absolute so that no "//" can be read as a host, and every byte but the
// unreserved ones and '/' is percent-encoded.
std::string immutableUri(const std::string& file) {
    std::error_code ec;
    fs::path full = fs::absolute(file, ec);
    if (ec) full = file;
    std::string uri = "file:";
    for (const unsigned char c : full.lexically_normal().string()) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            uri += static_cast<char>(c);
        } else {
            static const char hex[] = "0123456789ABCDEF";
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 0xf];
        }
    }
    return uri + "?mode=ro&immutable=1";
}

// What SQLite says went wrong, with the system's reason when it has one ("disk I/O error" says
// little; "No space left on device" says more).
std::string failure(sqlite3* db, std::string what) {
    if (const int err = sqlite3_system_errno(db); err != 0) what += std::string(" (") + std::strerror(err) + ")";
    return what;
}

}  // namespace

Settings& Settings::instance() {
    static Settings store;
    return store;
}

Settings::~Settings() { close(); }

void Settings::finalize() {
    sqlite3_finalize(get_);
    sqlite3_finalize(set_);
    get_ = set_ = nullptr;
}

Settings::Group::Group(Settings& settings) : settings_(settings) {
    // Read-only, every write is ignored: there is nothing to group.
    if (!settings_.db_ || settings_.readOnly_) return;
    if (settings_.groupDepth_ == 0 && sqlite3_exec(settings_.db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        warnOnce("settings: cannot group writes: " + std::string(sqlite3_errmsg(settings_.db_)));
        return;
    }
    began_ = true;
    ++settings_.groupDepth_;
}

Settings::Group::~Group() {
    // A store closed while the group lived has ended its transaction already.
    if (!began_ || !settings_.db_ || settings_.groupDepth_ == 0) return;
    if (--settings_.groupDepth_ > 0) return;
    sqlite3* db = settings_.db_;
    if (settings_.groupFailed_) {
        // Already told; SQLite may have ended the transaction itself when the write failed.
        settings_.groupFailed_ = false;
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return;
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        settings_.writeFailed(std::string("grouped writes failed: ") + sqlite3_errmsg(db));
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return;
    }
    settings_.writeFailing_ = false;
}

void Settings::close() {
    groupDepth_ = 0;
    groupFailed_ = false;
    finalize();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    file_.clear();
    readOnly_ = false;
    readOnlyWhy_.clear();
    readOnlyWarned_ = false;
    writeFailing_ = false;
}

Settings::Opened Settings::tryOpen(const std::string& file, Access access, std::string& why) {
    sqlite3* db = nullptr;
    const std::string name = access == Access::Immutable ? immutableUri(file) : file;
    const int flags = access == Access::ReadWrite  ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                      : access == Access::ReadOnly ? SQLITE_OPEN_READONLY
                                                   : SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
    int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return Opened::Failed;
    }
    if (access == Access::ReadWrite && sqlite3_db_readonly(db, "main") == 1) {
        // The file itself refuses writes. SQLite would go on read-only and make a -shm of the
        // file's read-only mode, which later stops every write even once the file is writable
        // again; the read-only open below makes nothing.
        why = failure(db, "the file opens read-only");
        sqlite3_close(db);
        return Opened::Failed;
    }
    sqlite3_extended_result_codes(db, 1);
    // Someone looking at the file with the sqlite3 command must not make a write fail at once.
    sqlite3_busy_timeout(db, 2000);

    // Read without the -wal, a main file that a crash left in mid-checkpoint may look broken
    // when it is not: only a full view may call the file no database.
    const bool fullView = access != Access::Immutable || !walHasFrames(file);
    auto fail = [&](int code) {
        why = failure(db, sqlite3_errmsg(db));
        finalize();
        sqlite3_close(db);
        return isCorruption(code) && fullView ? Opened::NotADatabase : Opened::Failed;
    };
    std::string mode, check, tables;
    if (access == Access::ReadWrite) {
        if ((rc = run(db, "PRAGMA journal_mode=WAL", &mode)) != SQLITE_OK) return fail(rc);
        if (mode != "wal") warnOnce("settings: no WAL journal for " + file + " (" + mode + ")");
        if ((rc = run(db, "PRAGMA synchronous=FULL")) != SQLITE_OK) return fail(rc);
    }
    if ((rc = run(db, "PRAGMA quick_check", &check)) != SQLITE_OK) return fail(rc);
    if (check != "ok") {
        sqlite3_close(db);
        why = "integrity check: " + check;
        return fullView ? Opened::NotADatabase : Opened::Failed;
    }
    if (access == Access::ReadWrite) {
        if ((rc = run(db, "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value)")) != SQLITE_OK)
            return fail(rc);
    } else {
        // A database without the table holds no run to show, and is no broken file either.
        if ((rc = run(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'settings'",
                      &tables)) != SQLITE_OK)
            return fail(rc);
        if (tables != "1") {
            sqlite3_close(db);
            why = "no settings stored";
            return Opened::Failed;
        }
    }
    rc = sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = ?1", -1, &get_, nullptr);
    if (rc == SQLITE_OK && access == Access::ReadWrite)
        rc = sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO settings(key, value) VALUES(?1, ?2)", -1,
                                &set_, nullptr);
    if (rc != SQLITE_OK) {
        // A settings table of another shape: the file is a database, but not one we can use.
        const bool schema = (rc & 0xff) == SQLITE_ERROR;
        const Opened result = fail(rc);
        return schema && fullView ? Opened::NotADatabase : result;
    }
    db_ = db;
    readOnly_ = access != Access::ReadWrite;
    return Opened::Ok;
}

Settings::Opened Settings::openReadOnly(const std::string& file, std::string& why) {
    // Through the -wal when it holds writes the main file lacks; else immutable, which needs no
    // -shm (none can be made here) and leaves no file behind.
    if (walHasFrames(file)) {
        const Opened result = tryOpen(file, Access::ReadOnly, why);
        if (result != Opened::Failed) return result;
    }
    return tryOpen(file, Access::Immutable, why);
}

void Settings::openLater() { openingLater_ = true; }

void Settings::whenReady(std::function<void()> use) {
    if (ready())
        use();
    else
        waiting_.push_back(std::move(use));
}

bool Settings::open(const std::string& file) {
    const bool opened = openFile(file);
    openingLater_ = false;
    // Each waiting call runs once, in order; one that asks again runs at once.
    std::vector<std::function<void()>> waiting;
    waiting.swap(waiting_);
    for (auto& use : waiting) use();
    return opened;
}

bool Settings::openFile(const std::string& file) {
    close();
    if (file.empty()) {
        warnOnce("settings: no file name given");
        return false;
    }
    if (const fs::path parent = fs::path(file).parent_path(); !parent.empty()) makePrivateFolders(parent);
    makePrivateFile(file);

    std::string why;
    Opened result = tryOpen(file, Access::ReadWrite, why);
    if (result == Opened::Failed && holdsData(file)) {
        // A stored run that cannot be written (a read-only folder, file or file system, no room
        // for the -wal and -shm): shown as it is, nothing new saved. Only a file that reads as no
        // database here is moved aside, never one that merely cannot be written.
        std::string readWhy;
        result = openReadOnly(file, readWhy);
        if (result == Opened::Ok)
            readOnlyWhy_ = why;
        else if (result == Opened::NotADatabase)
            why = readWhy;
        else
            why += "; read-only: " + readWhy;
    }
    if (result == Opened::NotADatabase) {
        const std::string aside = moveAside(file);
        if (aside.empty()) {
            warn("settings: " + file + " is not a readable database (" + why +
                 ") and cannot be moved aside; playing without saving");
            refusedOpen_ = true;
            return false;
        }
        warn("settings: " + file + " is not a readable database (" + why + "); moved it to " + aside +
             " and started afresh");
        makePrivateFile(file);
        result = tryOpen(file, Access::ReadWrite, why);
    }
    if (result != Opened::Ok) {
        warn("settings: cannot open " + file + ": " + why + "; playing without saving");
        refusedOpen_ = true;
        return false;
    }
    file_ = file;
    refusedOpen_ = false;
    return true;
}

sqlite3_stmt* Settings::lookUp(const std::string& key) {
    if (!db_) return nullptr;
    sqlite3_reset(get_);
    sqlite3_bind_text64(get_, 1, key.data(), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    const int rc = sqlite3_step(get_);
    if (rc == SQLITE_ROW) return get_;
    if (rc != SQLITE_DONE) warnOnce(std::string("settings: read failed: ") + sqlite3_errmsg(db_));
    sqlite3_reset(get_);
    return nullptr;
}

bool Settings::getBool(const std::string& key, bool def) {
    sqlite3_stmt* row = lookUp(key);
    if (!row) return def;
    const bool value = sqlite3_column_type(row, 0) == SQLITE_INTEGER ? sqlite3_column_int64(row, 0) != 0 : def;
    sqlite3_reset(row);
    return value;
}

int Settings::getInt(const std::string& key, int def) {
    sqlite3_stmt* row = lookUp(key);
    if (!row) return def;
    int value = def;
    if (sqlite3_column_type(row, 0) == SQLITE_INTEGER) {
        const sqlite3_int64 stored = sqlite3_column_int64(row, 0);
        if (stored >= INT_MIN && stored <= INT_MAX) value = static_cast<int>(stored);
    }
    sqlite3_reset(row);
    return value;
}

std::string Settings::getString(const std::string& key, const std::string& def) {
    sqlite3_stmt* row = lookUp(key);
    if (!row) return def;
    std::string value = def;
    if (sqlite3_column_type(row, 0) == SQLITE_TEXT) {
        const auto* text = static_cast<const char*>(sqlite3_column_blob(row, 0));
        value.assign(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(row, 0)));
    }
    sqlite3_reset(row);
    return value;
}

void Settings::writeFailed(const std::string& why) {
    // A full disk fails every write of a game: told once, and again only after one has worked.
    if (!writeFailing_) warn("settings: " + file_ + ": " + why + "; the values of before stay");
    writeFailing_ = true;
}

void Settings::store(const std::string& key, const void* text, std::size_t size, long long number, bool isText) {
    if (!db_) {
        // After a refused open the player has been told that nothing is saved.
        if (!refusedOpen_) warnOnce("settings: write to a closed store ignored");
        return;
    }
    if (readOnly_) {
        if (!readOnlyWarned_) warn("settings: " + file_ + " cannot be written: " + readOnlyWhy_ + "; changes are not saved");
        readOnlyWarned_ = true;
        return;
    }
    // One write of the group failed: the rest would land without it.
    if (groupFailed_) return;
    sqlite3_reset(set_);
    sqlite3_bind_text64(set_, 1, key.data(), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (isText)
        sqlite3_bind_text64(set_, 2, static_cast<const char*>(text), size, SQLITE_TRANSIENT, SQLITE_UTF8);
    else
        sqlite3_bind_int64(set_, 2, number);
    if (sqlite3_step(set_) != SQLITE_DONE) {
        const std::string why = std::string("write failed: ") + sqlite3_errmsg(db_);
        sqlite3_reset(set_);
        if (groupDepth_ > 0) {
            // The group's writes before this one must not land alone either.
            groupFailed_ = true;
            if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        writeFailed(why);
    } else {
        ++writes_;
        if (groupDepth_ == 0) writeFailing_ = false;
    }
    sqlite3_reset(set_);
    sqlite3_clear_bindings(set_);
}

void Settings::setBool(const std::string& key, bool value) { store(key, nullptr, 0, value ? 1 : 0, false); }

void Settings::setInt(const std::string& key, int value) { store(key, nullptr, 0, value, false); }

void Settings::setString(const std::string& key, const std::string& value) {
    // A non-null pointer even for "", so that an empty text is stored as TEXT, not as NULL.
    store(key, value.c_str(), value.size(), 0, true);
}

std::string Settings::dataFolder(const std::string& appName, const char* overrideEnv) {
    std::string folder;
    const char* over = overrideEnv ? std::getenv(overrideEnv) : nullptr;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (over && *over)
        folder = over;
    else if (xdg && xdg[0] == '/')
        folder = std::string(xdg) + "/" + appName;
    else if (home && *home)
        folder = std::string(home) + "/.local/share/" + appName;
    else {
        warnOnce("settings: no data folder: neither XDG_DATA_HOME nor HOME is set");
        return "";
    }
    std::error_code ec;
    makePrivateFolders(folder);
    if (!fs::is_directory(folder, ec)) {
        warnOnce("settings: cannot create the data folder " + folder);
        return "";
    }
    return folder;
}

}  // namespace eng
