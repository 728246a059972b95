#include "engine/base/SharedLibrary.h"

#include <dlfcn.h>

namespace eng {

SharedLibrary::SharedLibrary(const char* fileName) {
    // Never closed: a library's threads and exit handlers may outlive any owner here.
    handle_ = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        error_ = why ? why : std::string("cannot open ") + fileName;
    }
}

void* SharedLibrary::symbol(const char* name) {
    if (!handle_) return nullptr;
    dlerror();
    void* found = dlsym(handle_, name);
    if (!found) {
        const char* why = dlerror();
        error_ = why ? why : std::string("no symbol ") + name;
    }
    return found;
}

}  // namespace eng
