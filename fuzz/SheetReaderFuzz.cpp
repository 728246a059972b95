// Fuzzes the sheet-description reader: any text gives frames with sane values or nothing, never a crash.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/resources/SheetReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto description = eng::sheet::read(text, "fuzz");
    if (!description) return 0;
    for (const auto& frame : description->frames) {
        // What the reader hands on must be usable as it is.
        if (!std::isfinite(frame.rect.size.width) || !std::isfinite(frame.rect.size.height) ||
            !std::isfinite(frame.offset.x) || !std::isfinite(frame.offset.y)) {
            std::abort();
        }
    }
    return 0;
}
