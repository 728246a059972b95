// The installed program's folders, found from its own location.
#include "InstallPaths.h"

#include <filesystem>
#include <system_error>

namespace desktop {

namespace {

namespace fs = std::filesystem;

// The running program's path, through the link the kernel keeps for it.
std::string ownPath() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

// The installed folder beside the program (<prefix>/bin/quillory → <prefix>/share/quillory), or
// "" when none holding the assets is laid out there.
std::string installedShareDir(const std::string& exePath) {
    if (exePath.empty()) return {};
    std::error_code ec;
    const fs::path share = (fs::path(exePath).parent_path() / QUILLORY_INSTALL_SHARE).lexically_normal();
    if (!fs::is_directory(share / "assets" / "drawable", ec)) return {};
    return share.string();
}

const std::string& shareDir() {
    static const std::string dir = installedShareDir(ownPath());
    return dir;
}

}  // namespace

std::string assetDir() {
    return shareDir().empty() ? std::string(QUILLORY_ASSET_DIR) : shareDir() + "/assets";
}

std::string hostClassesDir() {
    return shareDir().empty() ? std::string(QUILLORY_HOST_CLASSES) : shareDir() + "/host";
}

}  // namespace desktop
