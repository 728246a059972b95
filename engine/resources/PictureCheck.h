// A look at a picture file's header before it is decoded, so that a crafted file cannot make
// the game decode a picture of any size.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>

namespace eng {

// The largest picture the engine decodes: 16 million pixels (64 MiB of ARGB), 8192 on a side.
inline constexpr long long kMaxPicturePixels = 4096LL * 4096LL;
inline constexpr int kMaxPictureSide = 8192;

// Why the file at `path` will not be decoded (unreadable, not a PNG or JPEG, larger than the
// limits above, or a PNG cut short), or nothing when it may be. Reads only the headers (of a PNG
// each chunk's); safe from any thread.
std::optional<std::string> pictureRefusal(const std::string& path);

// The file's picture decoded, once pictureRefusal lets it through; null with `why` set when it
// is refused or cannot be decoded. Safe from any thread; the caller frees the surface.
SDL_Surface* loadPicture(const std::string& path, std::string& why);

// How many times loadPicture has been called in this process: the files the engine tried to read
// as pictures, refused or not. Safe from any thread.
std::size_t pictureLoadAttempts();

}  // namespace eng
