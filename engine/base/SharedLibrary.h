// A library opened at run time instead of at exec: the program does not pay for loading it, and
// everything it depends on, before its first frame.
#pragma once

#include <string>

namespace eng {

// One library, opened by its file name (as the loader searches for it) when constructed and kept
// open for the rest of the process: its functions stay callable from any thread until exit.
class SharedLibrary {
public:
    explicit SharedLibrary(const char* fileName);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool isOpen() const { return handle_ != nullptr; }
    // Why the library or the last symbol asked for could not be had; empty while all went well.
    const std::string& error() const { return error_; }

    // Sets `out` to the function named `name`; false (and error() naming it) when the library is
    // not open or has no such symbol.
    template <typename Function>
    bool bind(Function*& out, const char* name) {
        out = reinterpret_cast<Function*>(symbol(name));
        return out != nullptr;
    }

private:
    void* symbol(const char* name);

    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace eng
