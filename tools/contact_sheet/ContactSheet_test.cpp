#include "Scenes.h"
#include "Sheet.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webp/demux.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using contact_sheet::Image;

// The session's scenes, the frames each saves and whether it is a battle.
TEST(ContactSheetScenes, SessionParagraphsNameTheScenesOfTheirCaptures)
{
    const char* session = "# The walking skeleton's main job: not a scene, it captures nothing.\n"
                          "frames 100\n"
                          "# The map: the camera starts\n"
                          "# on the base; this line goes on the header's comment.\n"
                          "capture 1\n"
                          "capture 3-4  # a range\n"
                          "tap move 2\n"
                          "# The battle logs (frames 10-19): logs, not a battle\n"
                          "capture 10\n"
                          "# The units (frames 20-29), in the units deck\n"
                          "tap un_battle 21\n"
                          "capture 22\n"
                          "# Popups, fades and the typewriter, after the map scene: more\n"
                          "capture 30\n"
                          "# The defense mode (frames 40-49)\n"
                          "capture 40\n"
                          "# Attackers of the war (frames 50-59)\n"
                          "capture 50\n";
    const contact_sheet::Scenes scenes = contact_sheet::readScenes(session, "test.session");
    EXPECT_EQ(scenes.skippedLines, 0u);
    struct Case
    {
        uint64_t frame;
        const char* scene;  // nullptr: none
        bool motion;
    };
    const Case cases[] = {
        {1, "map", false},          {3, "map", false},
        {4, "map", false},          {2, nullptr, false},
        {5, nullptr, false},        {10, "battle logs", false},
        {22, "units", true},        {30, "Popups, fades and the typewriter, after the map scene", false},
        {40, "defense mode", true}, {50, "Attackers of the war", false},
        {99, nullptr, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frame);
        const int index = scenes.sceneOf(c.frame);
        if (!c.scene)
        {
            EXPECT_EQ(index, -1);
            continue;
        }
        ASSERT_GE(index, 0);
        EXPECT_EQ(scenes.scenes[index].name, c.scene);
        EXPECT_EQ(scenes.scenes[index].motion, c.motion);
    }
    EXPECT_EQ(scenes.scenes.size(), 6u);
}

TEST(ContactSheetScenes, TheJournalTellsWhichOpeningOfADeckLoadedABattle)
{
    // The same deck opened twice, a battle only the first time; the session
    // lists the later opening first.
    const char* session = "# The second visit\n"
                          "tap deck_fx 50\n"
                          "capture 55\n"
                          "# The first visit\n"
                          "tap deck_fx 10\n"
                          "capture 15\n"
                          "tap deck_main 20\n"
                          "# The shop\n"
                          "tap deck_shop 30\n"
                          "capture 35\n";
    const char* journal = "deck fx\n"
                          "fx scene to battle: true\n"
                          "onLoadingAttackFinish\n"
                          "deck main\n"
                          "deck shop\n"
                          "onLoadingAttackFinish is not this line\n"
                          "deck main\n"
                          "deck fx\n";
    contact_sheet::Scenes scenes = contact_sheet::readScenes(session, "test.session");
    contact_sheet::applyJournal(journal, scenes);
    ASSERT_EQ(scenes.scenes.size(), 3u);
    EXPECT_FALSE(scenes.scenes[0].motion) << scenes.scenes[0].name;
    EXPECT_TRUE(scenes.scenes[1].motion) << scenes.scenes[1].name;
    EXPECT_FALSE(scenes.scenes[2].motion) << scenes.scenes[2].name;
    // Without the journal no deck is a battle.
    const contact_sheet::Scenes alone = contact_sheet::readScenes(session, "test.session");
    for (const contact_sheet::Scene& scene : alone.scenes)
        EXPECT_FALSE(scene.motion) << scene.name;
}

TEST(ContactSheetScenes, UnreadableLinesAreSkippedAndCounted)
{
    const char* session = "# A\n"
                          "capture x\n"
                          "capture 9-2\n"
                          "capture 0\n"
                          "capture 1 2\n"
                          "tap only_target\n"
                          "tap t 99999999999\n"
                          "capture 7\n";
    const contact_sheet::Scenes scenes = contact_sheet::readScenes(session, "test.session");
    EXPECT_EQ(scenes.skippedLines, 6u);
    ASSERT_EQ(scenes.scenes.size(), 1u);
    EXPECT_EQ(scenes.sceneOf(7), 0);
    EXPECT_EQ(scenes.sceneOf(9), -1);
}

// The frames the program's session reader takes, and no others: up to its
// last frame, leading zeros allowed.
TEST(ContactSheetScenes, FramesAreReadAsTheSessionReaderReadsThem)
{
    const char* session = "# A\n"
                          "capture 0003-0004\n"
                          "capture 1000000\n"
                          "capture 1000001\n"
                          "capture 999999-1000001\n"
                          "tap deck_units 1000001\n";
    const contact_sheet::Scenes scenes = contact_sheet::readScenes(session, "test.session");
    EXPECT_EQ(scenes.skippedLines, 3u);
    ASSERT_EQ(scenes.scenes.size(), 1u);
    EXPECT_EQ(scenes.sceneOf(3), 0);
    EXPECT_EQ(scenes.sceneOf(4), 0);
    EXPECT_EQ(scenes.sceneOf(qor::kMaxSessionFrames), 0);
    EXPECT_EQ(scenes.sceneOf(999999), -1);
    EXPECT_TRUE(scenes.scenes[0].deckTaps.empty());
}

TEST(ContactSheetScenes, SlugsAreFileNameParts)
{
    EXPECT_EQ(contact_sheet::slug("battle technologies"), "battle_technologies");
    EXPECT_EQ(contact_sheet::slug("Duels and war games!"), "duels_and_war_games");
    EXPECT_EQ(contact_sheet::slug("../../etc"), "etc");
    EXPECT_EQ(contact_sheet::slug(""), "scene");
}

// The program on a few small frames in a folder of its own.
class ContactSheetRun : public ::testing::Test
{
protected:
    static constexpr uint32_t kFrameW = 96;
    static constexpr uint32_t kFrameH = 72;
    // Half the frames' size: each tile pixel is the mean of 2 x 2 frame pixels.
    static constexpr uint32_t kThumbW = 48;
    static constexpr uint32_t kThumbH = 36;
    static constexpr uint32_t kGap = 8;
    static constexpr uint32_t kBand = 34;
    static constexpr uint32_t kColumns = 4;

    void SetUp() override
    {
        static int counter = 0;
        dir_ = fs::temp_directory_path() /
               ("contact_sheet_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "frames");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The four quadrants' colours of frame `n`, far apart from frame to frame.
    static uint32_t quadrant(uint64_t n, int q)
    {
        const uint8_t r = static_cast<uint8_t>((n * 53 + q * 97) % 256);
        const uint8_t g = static_cast<uint8_t>((n * 101 + q * 31 + 64) % 256);
        const uint8_t b = static_cast<uint8_t>((n * 29 + q * 151 + 128) % 256);
        return (uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) | 0xFF;
    }
    void writeFrame(uint64_t n, uint32_t w, uint32_t h)
    {
        Image frame(w, h);
        frame.fill(0, 0, w / 2, h / 2, quadrant(n, 0));
        frame.fill(w / 2, 0, w - w / 2, h / 2, quadrant(n, 1));
        frame.fill(0, h / 2, w / 2, h - h / 2, quadrant(n, 2));
        frame.fill(w / 2, h / 2, w - w / 2, h - h / 2, quadrant(n, 3));
        png_image image;
        memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        image.width = w;
        image.height = h;
        image.format = PNG_FORMAT_RGBA;
        char name[32];
        snprintf(name, sizeof(name), "frame_%04llu.png", static_cast<unsigned long long>(n));
        ASSERT_TRUE(
            png_image_write_to_file(&image, (dir_ / "frames" / name).c_str(), 0, frame.pixels.data(), 0, nullptr))
            << image.message;
    }
    void writeText(const char* name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }
    static std::string readAll(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    int run(const std::string& extra = "")
    {
        const std::string command = std::string(CONTACT_SHEET_PROGRAM) + " --frames '" + (dir_ / "frames").string() +
                                    "' --sheet '" + (dir_ / "sheet.png").string() + "' --animations '" +
                                    (dir_ / "battles").string() + "' --session '" + (dir_ / "run.session").string() +
                                    "' --journal '" + (dir_ / "journal").string() + "' --font '" + CONTACT_SHEET_FONT +
                                    "' --thumb 48x36 --anim-size 48x36 --max-width " +
                                    std::to_string(kGap + kColumns * (kThumbW + kGap)) + " " + extra + " >'" +
                                    (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'";
        const int status = std::system(command.c_str());
        out_ = readAll(dir_ / "out");
        err_ = readAll(dir_ / "err");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static uint32_t pixel(const Image& image, uint32_t x, uint32_t y)
    {
        const uint8_t* p = image.at(x, y);
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    }
    // Pixels of a rectangle that differ from its band colour (the top left one).
    static int ink(const Image& image, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t background)
    {
        int count = 0;
        for (uint32_t row = y; row < y + h; ++row)
            for (uint32_t column = x; column < x + w; ++column)
                count += pixel(image, column, row) != background ? 1 : 0;
        return count;
    }

    fs::path dir_;
    std::string out_;
    std::string err_;
};

TEST_F(ContactSheetRun, TilesLabelsAndTheBattleAnimation)
{
    writeText("run.session", "# The map: first scene\n"
                             "capture 1\n"
                             "capture 3-4\n"
                             "# The units (frames 10-20), in the units deck\n"
                             "tap deck_units 9\n"
                             "capture 10\n"
                             "capture 12\n"
                             "capture 14\n"
                             "capture 5\n"
                             "tap deck_main 19\n"
                             "# The attack (frames 30-40)\n"
                             "capture 30\n");
    writeText("journal", "deck units\nunits scene to battle: true\nonLoadingAttackFinish\ndeck main\n");
    const uint64_t numbers[] = {1, 3, 4, 5, 10, 12, 14, 30, 50};
    for (uint64_t n : numbers)
        if (n != 5 && n != 50)
            writeFrame(n, kFrameW, kFrameH);
    // A square frame (no scene names it) and one that is no PNG.
    writeFrame(50, kFrameW, kFrameW);
    writeText("frames/frame_0005.png", "not a picture");

    ASSERT_EQ(run(), 0) << err_;
    // One warning, naming the frame that does not read.
    EXPECT_NE(err_.find("frame_0005.png"), std::string::npos) << err_;
    EXPECT_EQ(err_.find("warning"), err_.rfind("warning")) << err_;

    Image sheet;
    std::string why;
    ASSERT_TRUE(contact_sheet::readPng((dir_ / "sheet.png").string(), sheet, why)) << why;
    const uint32_t tileH = kThumbH + kBand;
    EXPECT_EQ(sheet.width, kGap + kColumns * (kThumbW + kGap));
    EXPECT_EQ(sheet.height, kGap + 3 * (tileH + kGap));

    for (size_t i = 0; i < std::size(numbers); ++i)
    {
        const uint64_t n = numbers[i];
        SCOPED_TRACE(n);
        const uint32_t x = kGap + static_cast<uint32_t>(i % kColumns) * (kThumbW + kGap);
        const uint32_t y = kGap + static_cast<uint32_t>(i / kColumns) * (tileH + kGap);
        if (n == 5)
        {
            // The empty tile.
            EXPECT_EQ(ink(sheet, x, y, kThumbW, kThumbH, 0x000000FF), 0);
        }
        else if (n == 50)
        {
            // 96 x 96 fitted into 48 x 36: 36 x 36 in the middle, black beside it.
            EXPECT_EQ(pixel(sheet, x + 2, y + 18), 0x000000FFu);
            EXPECT_EQ(pixel(sheet, x + 45, y + 18), 0x000000FFu);
            EXPECT_EQ(pixel(sheet, x + 6 + 9, y + 9), quadrant(n, 0));
            EXPECT_EQ(pixel(sheet, x + 6 + 27, y + 27), quadrant(n, 3));
        }
        else
        {
            // Every pixel of each quadrant is the frame's colour there.
            for (int q = 0; q < 4; ++q)
            {
                const uint32_t qx = x + (q % 2) * (kThumbW / 2);
                const uint32_t qy = y + (q / 2) * (kThumbH / 2);
                EXPECT_EQ(ink(sheet, qx, qy, kThumbW / 2, kThumbH / 2, quadrant(n, q)), 0) << "quadrant " << q;
            }
        }
        // The label band: the frame number on its first line, the scene's
        // name on the second (none for frame 50), red for the battle's.
        const uint32_t bandY = y + kThumbH;
        const uint32_t band = pixel(sheet, x + kThumbW - 1, bandY + kBand - 1);
        const bool battle = n == 5 || n == 10 || n == 12 || n == 14 || n == 30;
        EXPECT_EQ(band == 0x7A2626FFu, battle);
        EXPECT_GT(ink(sheet, x, bandY, kThumbW, 17, band), 20);
        if (n == 50)
            EXPECT_EQ(ink(sheet, x, bandY + 17, kThumbW, kBand - 17, band), 0);
        else
            EXPECT_GT(ink(sheet, x, bandY + 17, kThumbW, kBand - 17, band), 20);
    }

    // The units' readable frames as an animation; the attack has one frame
    // only, the map is no battle.
    const fs::path animation = dir_ / "battles" / "0005_units.webp";
    ASSERT_TRUE(fs::exists(animation)) << out_;
    EXPECT_NE(out_.find(animation.string()), std::string::npos) << out_;
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_ / "battles"))
        ++files;
    EXPECT_EQ(files, 1u);

    const std::string bytes = readAll(animation);
    WebPData data = {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    ASSERT_NE(decoder, nullptr);
    WebPAnimInfo info;
    ASSERT_TRUE(WebPAnimDecoderGetInfo(decoder, &info));
    EXPECT_EQ(info.canvas_width, kThumbW);
    EXPECT_EQ(info.canvas_height, kThumbH);
    EXPECT_EQ(info.frame_count, 3u);
    // In frame order, each near its frame's colours (lossy).
    const uint64_t expected[] = {10, 12, 14};
    int previous = -1;
    for (uint64_t n : expected)
    {
        SCOPED_TRACE(n);
        uint8_t* rgba = nullptr;
        int timestamp = 0;
        ASSERT_TRUE(WebPAnimDecoderGetNext(decoder, &rgba, &timestamp));
        EXPECT_GT(timestamp, previous);
        previous = timestamp;
        const uint8_t* p = rgba + (size_t(kThumbH / 4) * kThumbW + kThumbW / 4) * 4;
        const uint32_t want = quadrant(n, 0);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[c], (want >> (24 - 8 * c)) & 0xFF, 24) << "channel " << c;
    }
    EXPECT_FALSE(WebPAnimDecoderHasMoreFrames(decoder));
    WebPAnimDecoderDelete(decoder);
}

TEST_F(ContactSheetRun, BadInputsWarnAndTheSheetIsStillMade)
{
    writeFrame(7, kFrameW, kFrameH);
    // A frame wider than any the program reads, and one cut in half.
    writeFrame(8, 9000, 10);
    writeFrame(9, kFrameW, kFrameH);
    const fs::path cut = dir_ / "frames" / "frame_0009.png";
    fs::resize_file(cut, fs::file_size(cut) / 2);
    // No session, no journal, a font that is no font.
    writeText("font.ttf", "no font");
    ASSERT_EQ(run("--font '" + (dir_ / "font.ttf").string() + "'"), 0) << err_;
    for (const char* name : {"run.session", "journal", "font.ttf", "frame_0008.png", "frame_0009.png"})
        EXPECT_NE(err_.find(name), std::string::npos) << name << " in: " << err_;
    EXPECT_EQ(err_.find("frame_0007.png"), std::string::npos) << err_;
    Image sheet;
    std::string why;
    ASSERT_TRUE(contact_sheet::readPng((dir_ / "sheet.png").string(), sheet, why)) << why;
    EXPECT_EQ(sheet.width, kGap + 3 * (kThumbW + kGap));
    EXPECT_EQ(sheet.height, kGap + kThumbH + kBand + kGap);
    // The readable frame's tile, and two empty ones.
    EXPECT_EQ(pixel(sheet, kGap + 1, kGap + 1), quadrant(7, 0));
    for (uint32_t i = 1; i < 3; ++i)
        EXPECT_EQ(ink(sheet, kGap + i * (kThumbW + kGap), kGap, kThumbW, kThumbH, 0x000000FF), 0) << i;
    EXPECT_FALSE(fs::exists(dir_ / "battles"));

    // No frames at all: no sheet, and the status says so.
    fs::remove_all(dir_ / "frames");
    fs::remove(dir_ / "sheet.png");
    EXPECT_EQ(run(), 1);
    EXPECT_FALSE(fs::exists(dir_ / "sheet.png"));
}
}  // namespace
