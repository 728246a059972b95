// Pictures that came packed with the program and that the platform decoded as it loaded them:
// the web page's browser decodes the packed loading screen's logo, so that the program's first
// part of its code need not hold a picture decoder.
#pragma once

#include <SDL.h>

#include <string>

namespace eng {

// The picture at fullPath as the platform decoded it, as a new surface in the pictures' layout
// (kPictureFormat, Texture.h) that the caller frees; handed out once (a later load decodes the
// file itself). Null when the platform decoded none there (always on the desktop). Main thread
// only.
SDL_Surface* takePackedPicture(const std::string& fullPath);

}  // namespace eng
