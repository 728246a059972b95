// The desktop decodes every picture itself.
#include "engine/resources/PackedPicture.h"

namespace eng {

SDL_Surface* takePackedPicture(const std::string&) { return nullptr; }

}  // namespace eng
