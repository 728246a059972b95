// Persistent typed key/value settings in one SQLite file.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace eng {

// Flags, integers and texts stored by key in one SQLite database, table
// settings(key TEXT PRIMARY KEY, value): integers and flags as INTEGER, texts as TEXT, so the file
// can be read with the sqlite3 command. Every set is its own transaction, written through to disk
// before it returns (WAL journal, synchronous=FULL), so a process killed at any moment leaves every
// finished write in place and no half-written value.
//
// A key never written reads as the caller's default. A value stored with another kind (a text
// read as an integer, an integer read as a text, a NULL or a real number) also reads as the
// default; an integer read as a flag is true when it is not 0, and an integer outside the 32-bit
// range read with getInt reads as the default. Used while closed, every get returns its default
// and every set is ignored with one warning. Main thread only.
//
// What a start needs from the store waits in whenReady: a launcher that opens the file only once
// the game has started (the web page opens it once its code and the browser's copy have come)
// calls openLater first, and the waiting calls run as that open() ends. Otherwise they run at once.
//
// A stored file that cannot be written (a read-only folder, file or file system, or no room for
// SQLite's -wal and -shm companions) is opened read-only: every stored value reads as stored,
// readOnly() is true, and every set is ignored with one warning for the whole session; the file
// is left byte for byte as it was (on a full disk, SQLite's first try may leave an empty -wal and
// a stub -shm, which do no harm once there is room). A write that fails on an open, writable
// store (a full disk) keeps the old value and warns once, and again only after a write succeeds.
class Settings {
public:
    // The game's store.
    static Settings& instance();

    Settings() = default;
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Opens (or creates) the database file, creating missing parent folders, and closes any file
    // opened before. A file that is not a readable database is renamed aside to
    // "<file>.corrupt-YYYYMMDD-HHMMSS" (with its -wal and -shm companions), one warning goes to
    // stderr and a fresh database is started; a file that only cannot be written is never taken
    // for one. A stored file that cannot be written opens read-only (see readOnly()), without a
    // warning: the caller tells the player. Returns false, with a warning, when no database can be
    // opened there (no permission, a folder in the way, no file and no room to make one). Then
    // runs what whenReady holds.
    bool open(const std::string& file);
    // Closes the file; does nothing when none is open.
    void close();

    // Says that the file is opened later: whenReady waits from now until the next open() has
    // ended, whether or not it opened the file.
    void openLater();
    // False from openLater until the open() that follows it has ended; true otherwise.
    bool ready() const { return !openingLater_; }
    // Runs use at once when the store is ready, else as the coming open() ends (after its file is
    // open or refused), in the order the calls were made.
    void whenReady(std::function<void()> use);
    bool isOpen() const { return db_ != nullptr; }
    // True while the open file is shown read-only because it cannot be written: the player's run
    // reads as stored, but nothing new is saved.
    bool readOnly() const { return readOnly_; }
    // The file last opened successfully, or "" when none is open.
    const std::string& file() const { return file_; }

    // The stored flag, or def when the key is absent, holds no integer or the store is closed.
    bool getBool(const std::string& key, bool def);
    // The stored integer, or def when the key is absent, holds no 32-bit integer or the store is closed.
    int getInt(const std::string& key, int def);
    // The stored text, or def when the key is absent, holds no text or the store is closed.
    std::string getString(const std::string& key, const std::string& def);
    // Stores the flag as INTEGER 1 or 0; a failed write leaves the old value and warns (once, until
    // a write succeeds again).
    void setBool(const std::string& key, bool value);
    // Stores the integer; a failed write leaves the old value and warns as setBool does.
    void setInt(const std::string& key, int value);
    // Stores the text (any bytes, zeros included); a failed write leaves the old value and warns
    // as setBool does.
    void setString(const std::string& key, const std::string& value);

    // Groups the writes made while it lives into one durable write: after a crash the file holds
    // either all of them or none. Groups inside a group join the outer one. A store that is closed
    // or fails to start the group writes as usual, one write at a time. When one of its writes or
    // its commit fails (a full disk), none of them lands: the rest of the group is ignored, the
    // values of before stay, and later writes work again once there is room.
    class Group {
    public:
        explicit Group(Settings& settings);
        ~Group();
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;

    private:
        Settings& settings_;
        bool began_ = false;
    };

    // Writes stored since the store was made, counted: whoever keeps the file elsewhere as well
    // (the web's browser storage) knows from it when there is something new to keep.
    unsigned long long writeCount() const { return writes_; }

    // The player's data folder for appName: $overrideEnv when that variable is set and not empty,
    // else $XDG_DATA_HOME/appName when XDG_DATA_HOME is an absolute path, else
    // $HOME/.local/share/appName; created when missing. Returns "" (with a warning) when the folder
    // cannot be found or created. overrideEnv may be null.
    static std::string dataFolder(const std::string& appName, const char* overrideEnv);

private:
    enum class Opened { Ok, NotADatabase, Failed };
    // ReadWrite may create the file and its companions; ReadOnly reads through an existing -wal
    // (and may make a -shm); Immutable reads the main file alone and makes nothing.
    enum class Access { ReadWrite, ReadOnly, Immutable };
    Opened tryOpen(const std::string& file, Access access, std::string& why);
    Opened openReadOnly(const std::string& file, std::string& why);
    void writeFailed(const std::string& why);
    // A value as a statement positioned on its row, or null when absent; the caller resets it.
    sqlite3_stmt* lookUp(const std::string& key);
    void store(const std::string& key, const void* text, std::size_t size, long long number, bool isText);
    void finalize();
    bool openFile(const std::string& file);

    bool openingLater_ = false;
    std::vector<std::function<void()>> waiting_;  // what whenReady holds until the file is open
    int groupDepth_ = 0;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* get_ = nullptr;
    sqlite3_stmt* set_ = nullptr;
    std::string file_;
    unsigned long long writes_ = 0;
    bool readOnly_ = false;
    std::string readOnlyWhy_;    // what stopped the read-write open, for the one warning
    bool readOnlyWarned_ = false;
    bool writeFailing_ = false;  // warned of a failed write; quiet until one succeeds
    bool groupFailed_ = false;   // a write of the open group failed: the group is lost
    bool refusedOpen_ = false;   // the last open failed and said so: writes are dropped quietly
};

}  // namespace eng
