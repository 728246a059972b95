// Sheet descriptions: XML property lists (texture-packer formats 0 to 3) read with pugixml.
#include "engine/resources/SheetReader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/resources/Problems.h"

namespace eng::sheet {

namespace {

// Beyond this a value is nonsense rather than a picture, and sums of such values could overflow.
constexpr float kLargest = 1.0e6f;

// The longest number at the start of [first, last), as std::from_chars reads a float.
std::from_chars_result readFloat(const char* first, const char* last, float& value) {
#ifdef __EMSCRIPTEN__
    // The web's C++ library has no floating-point from_chars: strtof on a bounded copy, held to
    // what from_chars takes (no leading blanks or sign '+', no hexadecimal; out of range fails).
    const char* p = first;
    // A minus may lead but a plus may not, so "-5" goes on and "+5" fails here. The letters i and
    // n let "inf" and "nan" through as from_chars does; the callers refuse them with their finite
    // test.
    if (p != last && *p == '-') ++p;
    if (p == last || !((*p >= '0' && *p <= '9') || *p == '.' || *p == 'i' || *p == 'I' || *p == 'n' || *p == 'N'))
        return {first, std::errc::invalid_argument};
    // Ends the text right after the 0 of "0x10", so strtof reads 0 and stops at the x instead of
    // taking the whole as hexadecimal 16.
    if (p + 1 < last && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) last = p + 1;
    // strtof needs a terminating null, which the caller's range may not have. The cap keeps each
    // number from copying all of a long text.
    const std::string copy(first, static_cast<std::size_t>(std::min<std::ptrdiff_t>(last - first, 4096)));
    char* end = nullptr;
    // strtof sets errno on a range error but does not clear it on success, so an older ERANGE
    // would be taken for this number's.
    errno = 0;
    const float parsed = std::strtof(copy.c_str(), &end);
    if (end == copy.c_str()) return {first, std::errc::invalid_argument};
    // Carries the end found in the copy back to the caller's text, where callers go on reading.
    const char* stop = first + (end - copy.c_str());
    if (errno == ERANGE) return {stop, std::errc::result_out_of_range};
    value = parsed;
    return {stop, std::errc()};
#else
    return std::from_chars(first, last, value);
#endif
}

// Splits a value string into its numbers and the shape around them ("{{#,#},{#,#}}"), so that
// every layout is checked the same way. Nothing when a number cannot be read.
bool numbersAndShape(std::string_view text, std::vector<float>& numbers, std::string& shape) {
    // Blanks are dropped, each number becomes one '#', and other characters are kept. "{{2,3},
    // {10,20}}" gives the numbers 2, 3, 10, 20 and the shape "{{#,#},{#,#}}".
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
            // from_chars takes no leading plus, so it is stepped over here.
            std::size_t start = c == '+' ? i + 1 : i;
            float value = 0;
            const auto result = readFloat(text.data() + start, text.data() + text.size(), value);
            if (result.ec != std::errc() || !std::isfinite(value) || std::fabs(value) > kLargest) return false;
            numbers.push_back(value);
            shape.push_back('#');
            // Goes on right after the number's last character; a successful read takes at least
            // one, so the loop moves forward.
            i = static_cast<std::size_t>(result.ptr - text.data());
            continue;
        }
        // The text's own '#' would pass for a number in the shape.
        if (c == '#') return false;
        // Stray letters land in the shape too, so "{a,1}" becomes "{a,#}" and fails the comparison
        // in numbersIn.
        shape.push_back(c);
        ++i;
    }
    return true;
}

std::optional<std::vector<float>> numbersIn(std::string_view text, const char* expectedShape) {
    std::vector<float> numbers;
    std::string shape;
    // An exact match also fixes how many numbers there are, which lets the parse functions index
    // the result without checking its size.
    if (!numbersAndShape(text, numbers, shape) || shape != expectedShape) return std::nullopt;
    return numbers;
}

// The key/value pairs of a <dict>, in order.
struct Dict {
    // The nodes are handles into the pugixml document, which must outlive this list.
    std::vector<std::pair<std::string, pugi::xml_node>> items;

    explicit Dict(pugi::xml_node dict) {
        for (pugi::xml_node key = dict.child("key"); key; key = key.next_sibling("key")) {
            // The value is the next element after the key; comments and text between them are
            // passed over. When that element is another key, the first one has no value and is
            // dropped, and the loop goes on with the second.
            pugi::xml_node value = key.next_sibling();
            while (value && value.type() != pugi::node_element) value = value.next_sibling();
            if (!value || std::strcmp(value.name(), "key") == 0) continue;
            items.emplace_back(key.text().get(), value);
        }
    }
    // The first of several equal keys wins. An absent key gives an empty node, which tests false.
    pugi::xml_node get(const char* name) const {
        for (const auto& [key, value] : items) {
            if (key == name) return value;
        }
        return {};
    }
};

// Unlike the numbers inside a shape, the whole text must be one number once outer blanks are
// trimmed: " 12 " reads as 12, while "12px" and an empty text give nothing.
std::optional<float> number(pugi::xml_node v) {
    if (!v) return std::nullopt;
    const std::string_view name = v.name();
    if (name != "real" && name != "integer" && name != "string") return std::nullopt;
    std::string_view text = v.text().get();
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t')) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    float value = 0;
    const auto result = readFloat(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    if (!std::isfinite(value) || std::fabs(value) > kLargest) return std::nullopt;
    return value;
}

// <true/>, <false/>, or a number or word standing for one; absent counts as false.
std::optional<bool> flag(pugi::xml_node v) {
    if (!v) return false;
    const std::string_view name = v.name();
    if (name == "true") return true;
    if (name == "false") return false;
    // An integer that cannot be read counts as 0, hence false.
    if (name == "integer") return number(v).value_or(0) != 0;
    if (name == "string") {
        const std::string_view t = v.text().get();
        if (t == "true" || t == "1") return true;
        if (t == "false" || t == "0" || t.empty()) return false;
    }
    // An unknown word or element is not taken for false: readKeyed then gives up the frame.
    return std::nullopt;
}

std::optional<Rect> rectOf(pugi::xml_node v) {
    if (!v || std::strcmp(v.name(), "string") != 0) return std::nullopt;
    return parseRect(v.text().get());
}
std::optional<Vec2> pointOf(pugi::xml_node v) {
    if (!v || std::strcmp(v.name(), "string") != 0) return std::nullopt;
    return parsePoint(v.text().get());
}
std::optional<Size> sizeOf(pugi::xml_node v) {
    if (!v || std::strcmp(v.name(), "string") != 0) return std::nullopt;
    return parseSize(v.text().get());
}

// Format 0: loose numbers.
std::optional<FrameEntry> readFormat0(const Dict& d) {
    // The position and size are required. The offset and original size fall back to defaults when
    // absent or unreadable, so with a width of 30 and no originalWidth the original width is 30,
    // and an originalWidth of -32 gives 32.
    const auto x = number(d.get("x")), y = number(d.get("y"));
    const auto w = number(d.get("width")), h = number(d.get("height"));
    if (!x || !y || !w || !h) return std::nullopt;
    FrameEntry e;
    e.rect = Rect(*x, *y, *w, *h);
    e.offset = Vec2(number(d.get("offsetX")).value_or(0), number(d.get("offsetY")).value_or(0));
    // Old writers stored the untrimmed size with a sign; only its magnitude means anything.
    e.originalSize = Size(std::fabs(number(d.get("originalWidth")).value_or(*w)),
                          std::fabs(number(d.get("originalHeight")).value_or(*h)));
    return e;
}

// Formats 1 to 3 differ only in their key names: the rectangle, offset, rotation and source size.
struct FrameKeys { const char* rect; const char* offset; const char* rotated; const char* source; };

// The rectangle is required. The offset and source size may be absent, but one that is present and
// unreadable loses the frame, unlike in format 0. An absent rotation key means not rotated, which
// covers format 1.
std::optional<FrameEntry> readKeyed(const Dict& d, const FrameKeys& keys) {
    const auto rect = rectOf(d.get(keys.rect));
    if (!rect) return std::nullopt;
    FrameEntry e;
    e.rect = *rect;
    const pugi::xml_node offset = d.get(keys.offset);
    if (offset) {
        const auto p = pointOf(offset);
        if (!p) return std::nullopt;
        e.offset = *p;
    }
    const auto rotated = flag(d.get(keys.rotated));
    if (!rotated) return std::nullopt;
    e.rotated = *rotated;
    const pugi::xml_node source = d.get(keys.source);
    if (source) {
        const auto s = sizeOf(source);
        if (!s) return std::nullopt;
        e.originalSize = *s;
    } else {
        // Without a source size the picture counts as untrimmed.
        e.originalSize = rect->size;
    }
    return e;
}

// Formats 1 and 2: frame, offset, rotated (2 only), sourceSize.
std::optional<FrameEntry> readFormat2(const Dict& d) {
    return readKeyed(d, {"frame", "offset", "rotated", "sourceSize"});
}

// Format 3: textureRect, spriteOffset, textureRotated, spriteSourceSize.
std::optional<FrameEntry> readFormat3(const Dict& d) {
    return readKeyed(d, {"textureRect", "spriteOffset", "textureRotated", "spriteSourceSize"});
}

// The offset is left out because it may be negative.
bool sane(const FrameEntry& e) {
    return e.rect.origin.x >= 0 && e.rect.origin.y >= 0 && e.rect.size.width >= 0 && e.rect.size.height >= 0 &&
           e.originalSize.width >= 0 && e.originalSize.height >= 0;
}

}  // namespace

// The order is x, y, width, height: "{{2,3},{10,20}}" is a 10 by 20 rectangle at 2, 3.
std::optional<Rect> parseRect(std::string_view text) {
    const auto n = numbersIn(text, "{{#,#},{#,#}}");
    if (!n) return std::nullopt;
    return Rect((*n)[0], (*n)[1], (*n)[2], (*n)[3]);
}

std::optional<Vec2> parsePoint(std::string_view text) {
    const auto n = numbersIn(text, "{#,#}");
    if (!n) return std::nullopt;
    return Vec2((*n)[0], (*n)[1]);
}

std::optional<Size> parseSize(std::string_view text) {
    const auto n = numbersIn(text, "{#,#}");
    if (!n) return std::nullopt;
    return Size((*n)[0], (*n)[1]);
}

// Faults of the whole document end the reading with one report and no result. A bad frame is
// reported and left out while the rest is kept, so a result may hold no frames at all.
std::optional<Description> read(const std::string& text, const std::string& where) {
    // Owns the nodes that every Dict below points into, so it has to live until the end of the
    // function.
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    if (!parsed) {
        reportProblem(where, "sheet " + where + ": not XML (" + parsed.description() + ")");
        return std::nullopt;
    }
    const pugi::xml_node rootDict = doc.child("plist").child("dict");
    if (!rootDict) {
        reportProblem(where, "sheet " + where + ": not a property list");
        return std::nullopt;
    }
    const Dict root(rootDict);
    const pugi::xml_node framesNode = root.get("frames");
    if (!framesNode || std::strcmp(framesNode.name(), "dict") != 0) {
        reportProblem(where, "sheet " + where + ": no frames");
        return std::nullopt;
    }

    Description out;
    const pugi::xml_node metaNode = root.get("metadata");
    if (metaNode && std::strcmp(metaNode.name(), "dict") == 0) {
        const Dict meta(metaNode);
        // number keeps values within a million either way, so the cast cannot overflow; a fraction
        // is cut off, 2.9 becoming 2.
        if (const auto f = number(meta.get("format"))) out.format = static_cast<int>(*f);
        // The first key with a non-empty string wins, so textureFileName goes before
        // realTextureFileName.
        for (const char* key : {"textureFileName", "realTextureFileName"}) {
            const pugi::xml_node name = meta.get(key);
            if (name && std::strcmp(name.name(), "string") == 0 && *name.text().get()) {
                out.textureFile = name.text().get();
                break;
            }
        }
    }

    // Binding to a member of the temporary Dict keeps the whole Dict alive for the loop; a
    // function returning a reference to the list would not.
    for (const auto& [name, value] : Dict(framesNode).items) {
        if (std::strcmp(value.name(), "dict") != 0 || name.empty()) {
            reportProblem(where, "sheet " + where + ": frame '" + name + "' skipped, not a dictionary");
            // A frame without a name is reported but has nothing to list here.
            if (!name.empty()) out.skipped.push_back(name);
            continue;
        }
        const Dict d(value);
        // A description without a format number is told by its keys.
        int format = out.format;
        // Chosen anew for each frame: with a format of 7, a frame with textureRect is read as 3,
        // one with frame as 2, and one with neither as 0.
        if (format < 0 || format > 3) format = d.get("textureRect") ? 3 : d.get("frame") ? 2 : 0;
        std::optional<FrameEntry> entry = format == 3 ? readFormat3(d) : format == 0 ? readFormat0(d) : readFormat2(d);
        if (!entry || !sane(*entry)) {
            reportProblem(where, "sheet " + where + ": frame '" + name + "' skipped, unreadable values");
            out.skipped.push_back(name);
            continue;
        }
        entry->name = name;
        out.frames.push_back(*entry);
        // Format 3 may list other names for the same picture.
        const pugi::xml_node aliases = d.get("aliases");
        if (format == 3 && aliases && std::strcmp(aliases.name(), "array") == 0) {
            for (pugi::xml_node alias = aliases.child("string"); alias; alias = alias.next_sibling("string")) {
                if (!*alias.text().get()) continue;
                // The frame was just added, so back() is it or its previous alias; they differ in
                // name alone.
                FrameEntry copy = out.frames.back();
                copy.name = alias.text().get();
                out.frames.push_back(copy);
            }
        }
    }
    return out;
}

}  // namespace eng::sheet
