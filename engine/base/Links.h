// Links the engine hands to the platform's opener.
#pragma once

#include <string>

namespace eng {

// Whether the text is an http or https link (scheme in any case) with something after the
// scheme and no control characters: the only kind of link that may be opened.
bool isWebLink(const std::string& url);

}  // namespace eng
