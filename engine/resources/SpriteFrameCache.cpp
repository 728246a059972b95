// The sprite-frame cache: frames by name, registered from sheet descriptions.
#include <unordered_map>
#include <unordered_set>

#include "engine/base/Files.h"
#include "engine/resources/Problems.h"
#include "engine/resources/SheetReader.h"
#include "engine/resources/SpriteFrame.h"
#include "engine/resources/Texture.h"

namespace eng {

namespace {

// The picture of a sheet: the one its metadata names, beside the description, else the
// description's own name with ".png".
std::string picturePathOf(const std::string& plistPath, const sheet::Description& d) {
    if (!d.textureFile.empty()) {
        // A name that climbs out of the sheet's folder is never opened.
        if (!Files::isNameBeside(d.textureFile)) {
            reportProblem(plistPath,
                          "sheet " + plistPath + ": picture name '" + d.textureFile + "' leaves its folder; not opened");
            return std::string();
        }
        return Files::directoryOf(plistPath) + d.textureFile;
    }
    const std::size_t slash = plistPath.rfind('/');
    const std::size_t dot = plistPath.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? plistPath.substr(0, dot) : plistPath) + ".png";
}

// Whether the frame's region lies inside its texture; a rotated frame lies turned.
bool fits(const sheet::FrameEntry& e, const Texture& t) {
    const float w = e.rotated ? e.rect.size.height : e.rect.size.width;
    const float h = e.rotated ? e.rect.size.width : e.rect.size.height;
    return e.rect.origin.x + w <= static_cast<float>(t.width()) + 0.01f &&
           e.rect.origin.y + h <= static_cast<float>(t.height()) + 0.01f;
}

std::optional<sheet::Description> readFile(const std::string& plistPath) {
    const auto text = Files::readText(Files::fullPath(plistPath));
    if (!text) {
        reportProblem(plistPath, "sheet " + plistPath + " cannot be read");
        return std::nullopt;
    }
    return sheet::read(*text, plistPath);
}

}  // namespace

struct SpriteFrameCache::Impl {
    std::unordered_map<std::string, RefPtr<SpriteFrame>> frames;
    // Frames whose absence has been reported (skipped by their sheet, or asked for in vain): asked
    // for again, they are not reported a second time.
    std::unordered_set<std::string> reported;

    std::size_t addAll(const sheet::Description& d, Texture* texture, const std::string& where) {
        reported.insert(d.skipped.begin(), d.skipped.end());
        std::size_t added = 0;
        for (const sheet::FrameEntry& e : d.frames) {
            if (!fits(e, *texture)) {
                reportProblem(where, "sheet " + where + ": frame '" + e.name + "' skipped, outside its picture");
                reported.insert(e.name);
                continue;
            }
            SpriteFrame* frame = SpriteFrame::create(texture, e.rect, e.rotated, e.offset, e.originalSize);
            if (!frame) continue;
            frame->setName(e.name);
            frames[e.name] = RefPtr<SpriteFrame>(frame);
            ++added;
        }
        return added;
    }
};

SpriteFrameCache& SpriteFrameCache::instance() {
    static SpriteFrameCache cache;
    return cache;
}

SpriteFrameCache::Impl& SpriteFrameCache::impl() const {
    // Never destroyed: frames release textures, which must not happen during static destruction.
    static Impl* impl = new Impl();
    return *impl;
}

std::size_t SpriteFrameCache::addSheet(const std::string& plistPath) {
    const auto d = readFile(plistPath);
    if (!d) return 0;
    const std::string picture = picturePathOf(plistPath, *d);
    if (picture.empty()) return 0;
    // A picture that failed (here or on the loader thread) has been reported under its own name
    // and is not read again.
    Texture* texture = TextureCache::instance().load(picture);
    if (!texture) return 0;
    return impl().addAll(*d, texture, plistPath);
}

std::size_t SpriteFrameCache::addSheetFromText(const std::string& plistText, Texture* texture) {
    if (!texture) {
        reportProblem("from text", "sheet from text: no texture given");
        return 0;
    }
    const auto d = sheet::read(plistText, "from text");
    return d ? impl().addAll(*d, texture, "from text") : 0;
}

void SpriteFrameCache::removeSheet(const std::string& plistPath) {
    const auto d = readFile(plistPath);
    if (!d) return;
    for (const sheet::FrameEntry& e : d->frames) impl().frames.erase(e.name);
}

SpriteFrame* SpriteFrameCache::find(const std::string& name) const {
    const auto it = impl().frames.find(name);
    return it == impl().frames.end() ? nullptr : it->second.get();
}

SpriteFrame* SpriteFrameCache::get(const std::string& name) const {
    if (SpriteFrame* frame = find(name)) return frame;
    if (impl().reported.insert(name).second)
        reportProblem(name, "no frame '" + name + "' in the loaded sheets; what shows it stays empty");
    return nullptr;
}

void SpriteFrameCache::add(const std::string& name, SpriteFrame* frame) {
    if (frame) impl().frames[name] = RefPtr<SpriteFrame>(frame);
}

void SpriteFrameCache::remove(const std::string& name) { impl().frames.erase(name); }

void SpriteFrameCache::removeAll() {
    impl().frames.clear();
    impl().reported.clear();
}

std::size_t SpriteFrameCache::size() const { return impl().frames.size(); }

}  // namespace eng
