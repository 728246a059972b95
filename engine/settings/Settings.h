// Persistent typed key/value settings in one SQLite file.
#pragma once

#include <string>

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
    // stderr and a fresh database is started. Returns false, with a warning, when no database can
    // be opened there (no permission, a folder in the way).
    bool open(const std::string& file);
    // Closes the file; does nothing when none is open.
    void close();
    bool isOpen() const { return db_ != nullptr; }
    // The file last opened successfully, or "" when none is open.
    const std::string& file() const { return file_; }

    // The stored flag, or def when the key is absent, holds no integer or the store is closed.
    bool getBool(const std::string& key, bool def);
    // The stored integer, or def when the key is absent, holds no 32-bit integer or the store is closed.
    int getInt(const std::string& key, int def);
    // The stored text, or def when the key is absent, holds no text or the store is closed.
    std::string getString(const std::string& key, const std::string& def);
    // Stores the flag as INTEGER 1 or 0; a failed write leaves the old value and gives one warning.
    void setBool(const std::string& key, bool value);
    // Stores the integer; a failed write leaves the old value and gives one warning.
    void setInt(const std::string& key, int value);
    // Stores the text (any bytes, zeros included); a failed write leaves the old value and gives
    // one warning.
    void setString(const std::string& key, const std::string& value);

    // Groups the writes made while it lives into one durable write: after a crash the file holds
    // either all of them or none. Groups inside a group join the outer one. A store that is closed
    // or fails to start the group writes as usual, one write at a time.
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
    Opened tryOpen(const std::string& file, std::string& why);
    // A value as a statement positioned on its row, or null when absent; the caller resets it.
    sqlite3_stmt* lookUp(const std::string& key);
    void store(const std::string& key, const void* text, std::size_t size, long long number, bool isText);
    void finalize();

    int groupDepth_ = 0;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* get_ = nullptr;
    sqlite3_stmt* set_ = nullptr;
    std::string file_;
    unsigned long long writes_ = 0;
};

}  // namespace eng
