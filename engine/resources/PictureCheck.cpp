// Reading a PNG's or a JPEG's size from its header.
#include "engine/resources/PictureCheck.h"

#include "engine/resources/PackedPicture.h"

#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace eng {

namespace {

// How much of a JPEG is searched for its frame header; metadata before it is rarely larger.
constexpr std::size_t kJpegSearch = 1 << 20;

struct Size2 {
    long long width = 0, height = 0;
};

unsigned be16(const unsigned char* p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; }
std::uint32_t be32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

std::optional<Size2> pngSize(const std::vector<unsigned char>& b) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (b.size() < 24 || !std::equal(signature, signature + 8, b.begin())) return std::nullopt;
    if (b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R') return std::nullopt;
    return Size2{be32(&b[16]), be32(&b[20])};
}

// What is wrong with the PNG's chunks, followed by their lengths up to its end chunk: nothing
// when they run whole. A file cut short is refused here in plain words; the decoder would fail on
// it too, after writing its own complaint to stderr. Reads only the chunks' headers.
std::optional<std::string> pngDamage(std::FILE* in, long long size) {
    long long at = 8;  // past the signature
    unsigned char header[8];
    for (;;) {
        // Each chunk: its length, its type, its data and a checksum.
        if (at + 12 > size) return std::string("is cut short");
        if (fseeko(in, static_cast<off_t>(at), SEEK_SET) != 0 || std::fread(header, 1, 8, in) != 8)
            return std::string("cannot be read");
        const std::uint32_t length = be32(header);
        if (length > 0x7FFFFFFFu) return std::string("is damaged (a chunk longer than the format allows)");
        at += 12 + static_cast<long long>(length);
        if (at > size) return std::string("is cut short");
        if (std::memcmp(header + 4, "IEND", 4) == 0) return std::nullopt;
    }
}

std::atomic<std::size_t>& attempts() {
    static std::atomic<std::size_t> count{0};
    return count;
}

// Walks the JPEG's segments up to its first frame header (any SOF marker).
std::optional<Size2> jpegSize(const std::vector<unsigned char>& b) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    std::size_t i = 2;
    while (i + 4 <= b.size()) {
        if (b[i] != 0xFF) return std::nullopt;
        const unsigned char marker = b[i + 1];
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;  // markers without a length
            continue;
        }
        const unsigned length = be16(&b[i + 2]);
        if (length < 2) return std::nullopt;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (i + 9 > b.size()) return std::nullopt;
            return Size2{be16(&b[i + 7]), be16(&b[i + 5])};
        }
        i += 2 + length;
    }
    return std::nullopt;
}

// Closes the file when it goes.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::optional<std::string> pictureRefusal(const std::string& path) {
    // (The C library's files: no stream or locale machinery, which the web page's first part of
    // the code then need not hold.)
    const std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path.c_str(), "rb"));
    if (!in) return std::string("cannot be opened");
    // No more than the file holds: a buffer of the whole search, made and cleared for every
    // picture, cost the web page's loading screen more than decoding its logo.
    if (fseeko(in.get(), 0, SEEK_END) != 0) return std::string("cannot be read");
    const long long fileSize = ftello(in.get());
    if (fileSize < 0 || fseeko(in.get(), 0, SEEK_SET) != 0) return std::string("cannot be read");
    std::vector<unsigned char> head(std::min<std::size_t>(static_cast<std::size_t>(fileSize), kJpegSearch));
    head.resize(std::fread(head.data(), 1, head.size(), in.get()));
    std::optional<Size2> size = pngSize(head);
    const bool png = size.has_value();
    if (!size) size = jpegSize(head);
    if (!size) return std::string("is not a PNG or JPEG picture");
    if (size->width <= 0 || size->height <= 0) return std::string("declares no size");
    if (size->width > kMaxPictureSide || size->height > kMaxPictureSide ||
        size->width * size->height > kMaxPicturePixels) {
        return "is too large (" + std::to_string(size->width) + " x " + std::to_string(size->height) + ")";
    }
    if (png) return pngDamage(in.get(), fileSize);
    return std::nullopt;
}

SDL_Surface* loadPicture(const std::string& path, std::string& why) {
    attempts().fetch_add(1, std::memory_order_relaxed);
    if (auto refused = pictureRefusal(path)) {
        why = *refused;
        return nullptr;
    }
    if (SDL_Surface* packed = takePackedPicture(path)) return packed;
    SDL_Surface* surface = IMG_Load(path.c_str());
    if (!surface) why = IMG_GetError();
    return surface;
}

std::size_t pictureLoadAttempts() { return attempts().load(std::memory_order_relaxed); }

}  // namespace eng
