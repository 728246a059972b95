// Files the caches cannot use: each reported once, never read again in vain, the frame a sprite asked
// for named, and the reports handed to an application that takes them over.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/resources/PictureCheck.h"
#include "engine/resources/Problems.h"
#include "fixtures/ViewTest.h"
#include "support/TestText.h"

namespace {

using namespace eng;
using drawtest::ViewTest;
using drawtest::writeText;
using qtest::linesWith;
using qtest::randomBytes;

// The fixture's sheet description naming another picture.
std::string plistNaming(const std::string& picture) {
    // The search resumes behind the name just put in, so a picture name that itself contains the
    // fixture's name is not matched again and the loop ends.
    std::string text = drawtest::sheetPlist();
    const std::string fixture = "sheet.png";
    for (std::size_t at = text.find(fixture); at != std::string::npos; at = text.find(fixture, at + picture.size()))
        text.replace(at, fixture.size(), picture);
    return text;
}

// Gives the tests a scratch directory and the bytes of one intact PNG, from which they write cut
// or damaged files of their own.
class ResourceProblemTest : public ViewTest {
protected:
    // The sheet is saved and read back, so good holds an encoded file, not pixels. The size check
    // guards a later test: cutting at 60 or 34 bytes and patching at offset 33 need a file longer
    // than that.
    void SetUp() override {
        ViewTest::SetUp();
        dir = drawtest::scratch("resource-problems");
        SDL_Surface* s = drawtest::makeSheetSurface();
        IMG_SavePNG(s, (dir + "good.png").c_str());
        SDL_FreeSurface(s);
        good = qtest::readFile(dir + "good.png");
        ASSERT_GT(good.size(), 100u);
    }
    // The reporters set by the tests capture local variables by reference, and these are gone once
    // a test body returns. Clearing the reporter first keeps a report made during the base class's
    // clean-up from reaching them.
    void TearDown() override {
        setProblemReporter({});
        ViewTest::TearDown();
    }
    // A name of its own for each run: the warning line is written once per text and process.
    static std::string fresh(const std::string& stem) {
        // One counter serves all stems: if the first call gives sheet-picture-1, the next, for
        // sheet, gives sheet-2.
        static int run = 0;
        return stem + "-" + std::to_string(++run);
    }

    std::string dir;
    std::string good;  // the bytes of the fixture sheet as a PNG
};

// Drives one bad picture through four requests: in the background, through the sheet that names
// it, at once, and in the background again. The first must read the file and record the refusal;
// the other three must be answered from that record.
TEST_F(ResourceProblemTest, ASheetPictureThatCannotBeLoadedIsReportedOnceAndReadOnce) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path, const std::string& good)> make;  // nothing: missing
        const char* why;
    };
    // The null function of the missing case leaves make empty, which the loop tests before calling
    // it. The cut files keep a valid PNG start, so they must fail on their length and not on their
    // kind.
    const Case cases[] = {
        {"missing", nullptr, "cannot be opened"},
        {"random bytes", [](const std::string& p, const std::string&) { writeText(p, randomBytes(4096, 7)); },
         "is not a PNG or JPEG picture"},
        {"cut to a fifth", [](const std::string& p, const std::string& g) { writeText(p, g.substr(0, g.size() / 5)); },
         "is cut short"},
        {"its last byte gone",
         [](const std::string& p, const std::string& g) { writeText(p, g.substr(0, g.size() - 1)); },
         "is cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = fresh("sheet-picture") + ".png";
        const std::string picture = dir + name;
        const std::string plist = dir + fresh("sheet") + ".plist";
        std::filesystem::remove(picture);
        if (c.make) c.make(picture, good);
        writeText(plist, plistNaming(name));

        const std::size_t attemptsBefore = pictureLoadAttempts();
        ::testing::internal::CaptureStderr();
        // As a game loads a sheet: the picture in the background, then the description.
        int completions = 0;
        bool givenNothing = false;
        TextureCache::instance().loadAsync(picture, [&](Texture* t) {
            ++completions;
            givenNothing = t == nullptr;
        });
        // The background load has to be finished before the sheet is added, so that the refusal is
        // on record when the sheet asks for its picture.
        finishLoads();
        EXPECT_EQ(SpriteFrameCache::instance().addSheet(plist), 0u);
        // Asked for again, at once and in the background: nothing is read.
        EXPECT_EQ(TextureCache::instance().load(picture), nullptr);
        int again = 0;
        // The comparison binds tighter than +=, so again grows by one for a completion with
        // nothing and stays as it is for one with a texture.
        TextureCache::instance().loadAsync(picture, [&](Texture* t) { again += t == nullptr; });
        finishLoads();
        const std::string err = ::testing::internal::GetCapturedStderr();

        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(givenNothing);
        EXPECT_EQ(again, 1) << "a refused picture still completes, with nothing";
        EXPECT_EQ(pictureLoadAttempts() - attemptsBefore, 1u) << "one attempt to read the file";
        const std::vector<std::string> lines = linesWith(err, name);
        ASSERT_EQ(lines.size(), 1u) << err;
        EXPECT_NE(lines[0].find(c.why), std::string::npos) << lines[0];
        EXPECT_EQ(err.find("libpng"), std::string::npos) << "the decoder never saw it: " << err;
        ASSERT_TRUE(TextureCache::instance().refusal(picture).has_value());
        EXPECT_EQ(*TextureCache::instance().refusal(picture), c.why);
        // plain.png is a frame of the fixture sheet: a sheet whose picture is refused must leave
        // no frames behind in the cache.
        EXPECT_EQ(SpriteFrameCache::instance().find("plain.png"), nullptr);
    }
}

// A refusal outlives its cause: once the path is on record, the file turning up changes nothing
// until remove or removeAll clears the record.
TEST_F(ResourceProblemTest, ARefusedPictureIsTriedAgainOnlyOnceForgotten) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> forget;
    };
    // remove returns false here because no texture was cached for the path, yet it must still
    // clear the refusal, as the check after forget shows.
    const Case cases[] = {
        {"removed",
         [](const std::string& p) { EXPECT_FALSE(TextureCache::instance().remove(p)) << "no texture to drop"; }},
        {"all removed", [](const std::string&) { TextureCache::instance().removeAll(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string picture = dir + fresh("late") + ".png";
        std::filesystem::remove(picture);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(TextureCache::instance().load(picture), nullptr);
        writeText(picture, good);  // the file turns up
        const std::size_t attemptsBefore = pictureLoadAttempts();
        EXPECT_EQ(TextureCache::instance().load(picture), nullptr) << "still refused";
        EXPECT_EQ(pictureLoadAttempts(), attemptsBefore);
        c.forget(picture);
        EXPECT_FALSE(TextureCache::instance().refusal(picture).has_value());
        Texture* t = TextureCache::instance().load(picture);
        ::testing::internal::GetCapturedStderr();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width(), drawtest::kSheetSize);
        // attemptsBefore dates from before the refused load, so the one attempt covers both loads:
        // none while refused, one after forgetting.
        EXPECT_EQ(pictureLoadAttempts() - attemptsBefore, 1u);
    }
}

// get reports a frame that is missing, find does not. A frame no sheet has and one the sheet
// skipped must each end up with a single line.
TEST_F(ResourceProblemTest, AFrameAskedForInVainIsNamedOnce) {
    Texture* sheet = Texture::createFromSurface(drawtest::makeSheetSurface(), "sheet-in-memory");
    // The fixture sheet with one frame that cannot be read.
    const std::string skippedName = fresh("unreadable") + ".png";
    std::string text = drawtest::sheetPlist();
    const std::string broken = "<key>" + skippedName +
                               "</key><dict><key>frame</key><string>{{#,#},{#,#}}</string><key>offset</key>"
                               "<string>{0,0}</string><key>rotated</key><false/><key>sourceSize</key>"
                               "<string>{4,4}</string></dict>";
    // Put in front of a good frame, the broken entry also shows that reading goes on after it. The
    // fixture text must contain this key, as insert throws when find returns npos.
    text.insert(text.find("<key>plain.png</key>"), broken);
    const std::string absent = fresh("never-drawn") + ".png";

    ::testing::internal::CaptureStderr();
    ASSERT_EQ(SpriteFrameCache::instance().addSheetFromText(text, sheet), 5u);
    struct Ask {
        std::string name;
        bool found;
    };
    const Ask asks[] = {
        {"plain.png", true}, {absent, false}, {absent, false}, {skippedName, false}, {skippedName, false},
    };
    // Asking twice for a missing name tells a report per name from a report per call. For the
    // skipped frame even the first get stays silent, as the sheet has already reported it.
    for (const Ask& a : asks) EXPECT_EQ(SpriteFrameCache::instance().get(a.name) != nullptr, a.found) << a.name;
    // A look-up that only asks whether a frame is there says nothing.
    const std::string probed = fresh("probed") + ".png";
    EXPECT_EQ(SpriteFrameCache::instance().find(probed), nullptr);
    const std::string err = ::testing::internal::GetCapturedStderr();

    const std::vector<std::string> aboutAbsent = linesWith(err, absent);
    ASSERT_EQ(aboutAbsent.size(), 1u) << err;
    EXPECT_NE(aboutAbsent[0].find("'" + absent + "'"), std::string::npos) << "the frame asked for is named";
    const std::vector<std::string> aboutSkipped = linesWith(err, skippedName);
    ASSERT_EQ(aboutSkipped.size(), 1u) << "the sheet's own report, no second one: " << err;
    EXPECT_NE(aboutSkipped[0].find("skipped"), std::string::npos);
    EXPECT_TRUE(linesWith(err, probed).empty());

    // Emptied, the cache reports a frame asked for in vain again.
    SpriteFrameCache::instance().removeAll();
    // Read through a reporter this time, because a stderr line with the same text is written once
    // per process and would not come again. The asset handed over is the frame's name.
    std::vector<std::string> reports;
    setProblemReporter([&](const std::string& asset, const std::string&) { reports.push_back(asset); });
    EXPECT_EQ(SpriteFrameCache::instance().get(absent), nullptr);
    EXPECT_EQ(reports, std::vector<std::string>{absent});
}

// With a reporter set, a failure goes to it in place of stderr. The calls here are synchronous, so
// the reports arrive in call order and can be compared by index.
TEST_F(ResourceProblemTest, AnApplicationThatTakesTheReportsOverGetsEachUnderItsFile) {
    struct Report {
        std::string asset, message;
    };
    std::vector<Report> reports;
    setProblemReporter(
        [&](const std::string& asset, const std::string& message) { reports.push_back({asset, message}); });

    const std::string picture = dir + "no-picture.png";
    const std::string plist = dir + "no-sheet.plist";
    const std::string font = dir + "no-font.fnt";
    const std::string notAFont = dir + "random.fnt";
    // A fixture font whose page picture is missing: the font itself loads, and the report is filed
    // under the picture's path, not the font's.
    const std::string pageless = drawtest::fixtureDir() + "nopage.fnt";
    writeText(notAFont, randomBytes(4096, 7) + "\nchar id=\"65\n");  // a line that is broken, too
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(TextureCache::instance().load(picture), nullptr);
    EXPECT_EQ(SpriteFrameCache::instance().addSheet(plist), 0u);
    EXPECT_EQ(BitmapFont::load(font), nullptr);
    EXPECT_EQ(BitmapFont::load(font), nullptr);
    EXPECT_EQ(BitmapFont::load(notAFont), nullptr);
    BitmapFont* withoutPage = BitmapFont::load(pageless);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing of it on stderr";

    const std::pair<std::string, const char*> expected[] = {
        {picture, "cannot load picture"},
        {plist, "cannot be read"},
        {font, "cannot be read"},  // once: a font that failed is not read again
        {notAFont, "is not a bitmap font"},  // and no word of its lines
        {drawtest::fixtureDir() + "missing-page.png", "cannot load picture"},
    };
    // Stops the test on a wrong count, since the loop reads expected with the index of reports.
    ASSERT_EQ(reports.size(), std::size(expected));
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].asset, expected[i].first) << i;
        EXPECT_NE(reports[i].message.find(expected[i].second), std::string::npos) << reports[i].message;
        EXPECT_NE(reports[i].message.find(reports[i].asset), std::string::npos) << "the message names it";
    }
    ASSERT_NE(withoutPage, nullptr);
    // The missing picture leaves its page slot in place: the count stays 1, page(0) is null, and
    // pageFile(0) still tells which file was wanted.
    ASSERT_EQ(withoutPage->pageCount(), 1);
    EXPECT_EQ(withoutPage->page(0), nullptr);
    EXPECT_EQ(withoutPage->pageFile(0), drawtest::fixtureDir() + "missing-page.png");

    // Without a reporter the warning lines come back.
    setProblemReporter({});
    const std::string other = dir + fresh("unreported") + ".png";
    ::testing::internal::CaptureStderr();
    TextureCache::instance().load(other);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(linesWith(err, other).size(), 1u) << err;
    EXPECT_EQ(reports.size(), std::size(expected));
}

TEST_F(ResourceProblemTest, AFontWithABadLineNamesTheFontAndTheLine) {
    std::vector<std::string> messages;
    setProblemReporter([&](const std::string&, const std::string& message) { messages.push_back(message); });
    const std::string font = drawtest::fixtureDir() + "bad-line.fnt";
    // The quote after x= is never closed. The line comes tenth, counting from 1, so the number
    // expected below shifts if fontText gains or loses a line.
    writeText(font, std::string(drawtest::fontText()) + "char id=67 x=\"0 y=0\n");
    BitmapFont* f = BitmapFont::load(font);
    ASSERT_NE(f, nullptr) << "the rest of the font serves";
    EXPECT_NE(f->glyph('A'), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(font), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("line 10"), std::string::npos) << messages[0];
}

TEST_F(ResourceProblemTest, APngCutAnywhereIsRefusedBeforeItIsDecoded) {
    const std::string path = dir + "cut.png";
    // A PNG ends with a 12-byte end chunk: taking 1 byte breaks it, taking 12 removes it whole. It
    // begins with an 8-byte signature and a 25-byte header chunk, 33 bytes together, so 34 leaves
    // one byte of the next chunk's length field.
    const std::size_t sizes[] = {good.size() - 1, good.size() - 12, good.size() / 2, 60, 34};
    for (const std::size_t size : sizes) {
        writeText(path, good.substr(0, size));
        const auto refused = pictureRefusal(path);
        ASSERT_TRUE(refused.has_value()) << size;
        EXPECT_EQ(*refused, "is cut short") << size;
    }
    writeText(path, good);
    EXPECT_FALSE(pictureRefusal(path).has_value());
    // Bytes after the end chunk do not matter.
    writeText(path, good + "trailing");
    EXPECT_FALSE(pictureRefusal(path).has_value());
    // A chunk claiming more than the format allows.
    std::string huge = good;
    // The format caps a chunk length at 2^31 - 1, and this one reads as 2^32 - 1. It also runs
    // past the end of the file, so the limit must be checked before the file's size, or the reason
    // would be "is cut short".
    huge.replace(33, 4, "\xFF\xFF\xFF\xFF");  // the length of the chunk after the header chunk
    writeText(path, huge);
    EXPECT_EQ(pictureRefusal(path).value_or(""), "is damaged (a chunk longer than the format allows)");
}

}  // namespace
