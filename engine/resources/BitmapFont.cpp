// Bitmap fonts: the AngelCode BMFont text format, its page pictures, and the cache by path.
#include "engine/resources/BitmapFont.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "engine/base/Files.h"
#include "engine/resources/Problems.h"
#include "engine/resources/Texture.h"

namespace eng {

namespace {

// More pages than this is a broken file, not a font.
constexpr int kMaxPages = 64;

// One line of the file: its tag and its key=value pairs (values may be quoted).
struct Line {
    std::string_view tag;
    std::vector<std::pair<std::string_view, std::string_view>> pairs;

    std::optional<std::string_view> value(std::string_view key) const {
        for (const auto& [k, v] : pairs) {
            if (k == key) return v;
        }
        return std::nullopt;
    }
    // An integer value; nothing when the key is absent or its value is not a whole number.
    std::optional<int> integer(std::string_view key) const {
        const auto v = value(key);
        if (!v || v->empty()) return std::nullopt;
        int out = 0;
        const auto r = std::from_chars(v->data(), v->data() + v->size(), out);
        if (r.ec != std::errc() || r.ptr != v->data() + v->size()) return std::nullopt;
        return out;
    }
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits a line; false when a quote is left open.
bool splitLine(std::string_view text, Line& line) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !isSpace(text[i])) ++i;
    line.tag = text.substr(start, i - start);
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i])) ++i;
        if (i >= text.size()) break;
        start = i;
        while (i < text.size() && text[i] != '=' && !isSpace(text[i])) ++i;
        const std::string_view key = text.substr(start, i - start);
        if (i >= text.size() || text[i] != '=') {
            line.pairs.emplace_back(key, std::string_view());  // a bare word
            continue;
        }
        ++i;  // '='
        if (i < text.size() && text[i] == '"') {
            const std::size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos) return false;
            line.pairs.emplace_back(key, text.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            start = i;
            while (i < text.size() && !isSpace(text[i])) ++i;
            line.pairs.emplace_back(key, text.substr(start, i - start));
        }
    }
    return true;
}

// A line quoted in a report, with bytes that are not printable ASCII shown as '?'.
std::string printable(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    }
    return out;
}

std::unordered_map<std::string, RefPtr<BitmapFont>>& fontCache() {
    // Never destroyed: fonts release their pages, which must not happen during static destruction.
    static auto* cache = new std::unordered_map<std::string, RefPtr<BitmapFont>>();
    return *cache;
}

}  // namespace

BitmapFont::~BitmapFont() = default;

BitmapFont* BitmapFont::load(const std::string& fntPath) {
    auto& cache = fontCache();
    // A font that failed is kept as null: reported once, its file is not read again.
    if (auto it = cache.find(fntPath); it != cache.end()) return it->second.get();
    RefPtr<BitmapFont>& entry = cache[fntPath];
    const auto text = Files::readText(Files::fullPath(fntPath));
    if (!text) {
        reportProblem(fntPath, "font " + fntPath + " cannot be read");
        return nullptr;
    }
    BitmapFont* font = parse(*text, Files::directoryOf(fntPath), fntPath);
    if (!font) {
        reportProblem(fntPath, "font " + fntPath + " is not a bitmap font");
        return nullptr;
    }
    entry = RefPtr<BitmapFont>(font);
    return font;
}

BitmapFont* BitmapFont::parse(const std::string& text, const std::string& directory, const std::string& where) {
    // Held here until the whole text is read; handed out autoreleased.
    RefPtr<BitmapFont> keep(createAutoreleased<BitmapFont>());
    BitmapFont* font = keep.get();
    if (!font) return nullptr;

    bool haveCommon = false;
    std::vector<std::string> pageFiles;
    // Said only of a font that is one: of a file that is none, that alone is the problem.
    std::vector<std::string> skipped;
    std::size_t lineNumber = 0;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view raw = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        ++lineNumber;
        Line line;
        const auto skip = [&](const char* why) {
            skipped.push_back("font " + where + ": line " + std::to_string(lineNumber) + " skipped: " + why + " (" +
                              printable(raw.substr(0, 60)) + ")");
        };
        if (!splitLine(raw, line)) {
            skip("open quote");
            continue;
        }
        if (line.tag == "common") {
            const auto lh = line.integer("lineHeight");
            if (!lh || *lh <= 0) {
                skip("no line height");
                continue;
            }
            font->lineHeight_ = *lh;
            font->base_ = line.integer("base").value_or(*lh);
            haveCommon = true;
        } else if (line.tag == "page") {
            const auto id = line.integer("id");
            const auto file = line.value("file");
            if (!id || *id < 0 || *id >= kMaxPages || !file || file->empty()) {
                skip("bad page");
                continue;
            }
            if (pageFiles.size() <= static_cast<std::size_t>(*id)) pageFiles.resize(static_cast<std::size_t>(*id) + 1);
            pageFiles[static_cast<std::size_t>(*id)] = std::string(*file);
        } else if (line.tag == "char") {
            const auto id = line.integer("id");
            Glyph g;
            const std::optional<int> fields[] = {line.integer("x"), line.integer("y"), line.integer("width"),
                                                 line.integer("height"), line.integer("xoffset"),
                                                 line.integer("yoffset"), line.integer("xadvance")};
            bool ok = id && *id >= 0 && *id <= 0x10FFFF;
            for (const auto& f : fields) ok = ok && f.has_value();
            if (!ok) {
                skip("bad char");
                continue;
            }
            g.x = *fields[0];
            g.y = *fields[1];
            g.width = *fields[2];
            g.height = *fields[3];
            g.xOffset = *fields[4];
            g.yOffset = *fields[5];
            g.xAdvance = *fields[6];
            g.page = line.integer("page").value_or(0);
            if (g.x < 0 || g.y < 0 || g.width < 0 || g.height < 0 || g.page < 0 || g.page >= kMaxPages) {
                skip("char outside its page");
                continue;
            }
            font->glyphs_[static_cast<char32_t>(*id)] = g;
        } else if (line.tag == "kerning") {
            const auto first = line.integer("first"), second = line.integer("second");
            const auto amount = line.integer("amount");
            if (!first || !second || !amount || *first < 0 || *second < 0) {
                skip("bad kerning");
                continue;
            }
            font->kernings_[{static_cast<char32_t>(*first), static_cast<char32_t>(*second)}] = *amount;
        }
        // "info", "chars", "kernings" and unknown tags carry nothing the labels need.
    }
    if (!haveCommon || font->glyphs_.empty()) return nullptr;
    for (const std::string& message : skipped) reportProblem(where, message);

    font->pages_.resize(pageFiles.size());
    font->pageFiles_.resize(pageFiles.size());
    for (std::size_t i = 0; i < pageFiles.size(); ++i) {
        if (pageFiles[i].empty()) continue;
        if (!Files::isNameBeside(pageFiles[i])) {
            reportProblem(where,
                          "font " + where + ": page '" + pageFiles[i] + "' leaves the font's folder; not opened");
            continue;
        }
        font->pageFiles_[i] = directory + pageFiles[i];
        // A missing page is reported by the texture cache, under the page's path.
        font->pages_[i] = RefPtr<Texture>(TextureCache::instance().load(font->pageFiles_[i]));
    }
    return font;
}

const BitmapFont::Glyph* BitmapFont::glyph(char32_t code) const {
    const auto it = glyphs_.find(code);
    return it == glyphs_.end() ? nullptr : &it->second;
}

int BitmapFont::kerning(char32_t first, char32_t second) const {
    if (kernings_.empty()) return 0;
    const auto it = kernings_.find({first, second});
    return it == kernings_.end() ? 0 : it->second;
}

std::string BitmapFont::pageFile(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= pageFiles_.size()) return std::string();
    return pageFiles_[static_cast<std::size_t>(index)];
}

Texture* BitmapFont::page(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= pages_.size()) return nullptr;
    return pages_[static_cast<std::size_t>(index)].get();
}

void BitmapFont::clearCache() { fontCache().clear(); }

}  // namespace eng
