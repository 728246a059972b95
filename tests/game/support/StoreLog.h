// Every write made to the stored settings, in order, as the SQLite file itself records it.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace gametest {

// Opens a second connection to a settings file and adds a log table with triggers on the settings
// table, so that each write the game makes (every insert or update, also of a key written twice)
// is appended to the log by SQLite. The game's own store keeps working through its connection.
class StoreLog {
public:
    explicit StoreLog(const std::string& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            error_ = db_ ? sqlite3_errmsg(db_) : "cannot open";
            return;
        }
        sqlite3_busy_timeout(db_, 2000);
        const char* schema =
            "CREATE TABLE IF NOT EXISTS write_log(seq INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT, value);"
            "CREATE TRIGGER IF NOT EXISTS log_insert AFTER INSERT ON settings BEGIN "
            "  INSERT INTO write_log(key, value) VALUES(new.key, new.value); END;"
            "CREATE TRIGGER IF NOT EXISTS log_update AFTER UPDATE ON settings BEGIN "
            "  INSERT INTO write_log(key, value) VALUES(new.key, new.value); END;";
        char* message = nullptr;
        if (sqlite3_exec(db_, schema, nullptr, nullptr, &message) != SQLITE_OK) {
            error_ = message ? message : "schema failed";
            sqlite3_free(message);
        }
    }
    ~StoreLog() { sqlite3_close(db_); }
    StoreLog(const StoreLog&) = delete;
    StoreLog& operator=(const StoreLog&) = delete;

    // Empty when the log works, else why it does not.
    const std::string& error() const { return error_; }

    // The writes so far, oldest first, as key=value: integers and flags as numbers, texts quoted.
    std::vector<std::string> writes() const {
        std::vector<std::string> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT key, value, typeof(value) FROM write_log ORDER BY seq", -1, &st, nullptr) !=
            SQLITE_OK)
            return {"<log unreadable>"};
        while (sqlite3_step(st) == SQLITE_ROW) {
            const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            const unsigned char* raw = sqlite3_column_text(st, 1);
            const std::string value = raw ? reinterpret_cast<const char*>(raw) : "";
            const std::string kind = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
            out.push_back(key + "=" + (kind == "text" ? "\"" + value + "\"" : value));
        }
        sqlite3_finalize(st);
        return out;
    }
    // Just the keys of writes(), in order.
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (const std::string& w : writes()) out.push_back(w.substr(0, w.find('=')));
        return out;
    }
    void clear() { sqlite3_exec(db_, "DELETE FROM write_log", nullptr, nullptr, nullptr); }

private:
    sqlite3* db_ = nullptr;
    std::string error_;
};

}  // namespace gametest
