// contact_sheet: one picture of a scripted run. Every saved frame of the run
// as a thumbnail with its frame number and the scene it belongs to, in one
// PNG, and each battle's frames as an animated WebP.
//
//   contact_sheet --frames DIR --sheet FILE.png [--animations DIR]
//                 [--session FILE] [--journal FILE] [--font FILE.ttf]
//                 [--thumb 192x144] [--max-width 3000] [--anim-size 512x384]
//                 [--frame-ms 500]
//
// The frames are DIR/frame_<number>.png, as `qor --save-frames` leaves them,
// shown in frame order, as many columns as fit in --max-width pixels.
//
// Scenes come from the session file. A session is written in paragraphs:
// a comment that follows a line other than a comment starts a paragraph,
// and its first line names the paragraph's scene (the text before the
// first '(' or ':', without a leading "The "; "# The attack (frames
// 4200-4600): ..." is the scene "attack"). A frame belongs to the scene of
// the paragraph whose "capture" line saves it; a frame no capture names
// has no scene. Only scenes that save frames are kept.
//
// A scene is a battle (motion) when
// - its paragraph taps a target whose name ends in "_battle" (the HUD's
//   buttons that send the army in: "atk_battle", "un_battle", "df_battle", ...),
// - its name holds the word attack, defense (defence) or replay, or
// - it opens a deck ("tap deck_<name> ..."; deck_main goes back to the
//   first deck) whose stretch of the journal loads a battle: the journal's
//   "deck <name>" line opens a stretch that lasts to the next "deck" line,
//   and its line "onLoadingAttackFinish" says a battle was loaded in it.
//   The journal's lines carry no frame numbers, so the k-th tap on a deck
//   in frame order is taken for its k-th stretch.
// A battle scene's readable frames, two or more, are also written as
// ANIMATIONS/<first frame>_<scene>.webp, fitted to --anim-size on black,
// --frame-ms milliseconds a frame.
//
// A tile's label band holds the frame number (and "battle" for a battle
// scene's frame) and the scene's name, cut to the tile's width; the band is
// red for battles and alternates between two greys from scene to scene.
//
// Every input is outside input: a frame that does not read gets one warning
// naming its file and an empty (black) tile; an unreadable session,
// journal or font gets one warning, and the sheet is made without what it
// would give. Outputs are written whole or not at all. Exit status: 0 when
// the sheet is written, 1 when it is not, 2 for bad arguments.

#include "Scenes.h"
#include "Sheet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace
{
using contact_sheet::Image;
namespace fs = std::filesystem;

constexpr uint32_t kGap = 8;
constexpr uint32_t kFontPixels = 12;
constexpr uint32_t kLineHeight = 15;
constexpr uint32_t kBandHeight = 4 + 2 * kLineHeight;
constexpr size_t kMaxTiles = 4000;
constexpr uint32_t kBackground = 0x202020FF;
constexpr uint32_t kBoxColour = 0x000000FF;
constexpr uint32_t kBandColours[2] = {0x3A3A3AFF, 0x4E4E4EFF};
constexpr uint32_t kBattleBand = 0x7A2626FF;
constexpr uint32_t kTextColour = 0xF2F2F2;

struct Options
{
    std::string frames;
    std::string sheet;
    std::string animations;
    std::string session;
    std::string journal;
    std::string font;
    uint32_t thumbW = 192;
    uint32_t thumbH = 144;
    uint32_t maxWidth = 3000;
    uint32_t animW = 512;
    uint32_t animH = 384;
    int frameMs = 500;
};

bool parseSize(const char* text, uint32_t& w, uint32_t& h)
{
    unsigned a = 0;
    unsigned b = 0;
    char tail = 0;
    if (sscanf(text, "%ux%u%c", &a, &b, &tail) != 2 || a < 8 || b < 8 || a > 2048 || b > 2048)
        return false;
    w = a;
    h = b;
    return true;
}

bool parseNumber(const char* text, uint32_t low, uint32_t high, uint32_t& out)
{
    char* end = nullptr;
    const unsigned long value = strtoul(text, &end, 10);
    if (!*text || *end || value < low || value > high)
        return false;
    out = static_cast<uint32_t>(value);
    return true;
}

int usage()
{
    fprintf(stderr, "usage: contact_sheet --frames DIR --sheet FILE.png [--animations DIR] [--session FILE]\n"
                    "       [--journal FILE] [--font FILE.ttf] [--thumb WxH] [--max-width N] [--anim-size WxH]\n"
                    "       [--frame-ms N]\n");
    return 2;
}

// Up to `limit` + 1 bytes of a file (the readers cut what is past the limit).
bool readText(const std::string& path, size_t limit, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // In chunks, so that a small file costs no buffer of the limit's size.
    out.clear();
    char chunk[1 << 16];
    while (out.size() <= limit && in.read(chunk, sizeof chunk).gcount() > 0)
        out.append(chunk, std::min(static_cast<size_t>(in.gcount()), limit + 1 - out.size()));
    return !in.bad();
}

struct Frame
{
    uint64_t number = 0;
    std::string digits;  // as the file name writes it
    fs::path path;
};

// The frame_<number>.png files of `folder`, in frame order.
bool listFrames(const std::string& folder, std::vector<Frame>& out)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return false;
    for (const fs::directory_entry& entry : it)
    {
        const std::string name = entry.path().filename().string();
        if (name.size() < 11 || name.compare(0, 6, "frame_") != 0 || name.compare(name.size() - 4, 4, ".png") != 0)
            continue;
        const std::string digits = name.substr(6, name.size() - 10);
        if (digits.empty() || digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        out.push_back({std::stoull(digits), digits, entry.path()});
    }
    std::sort(out.begin(), out.end(), [](const Frame& a, const Frame& b) {
        return a.number != b.number ? a.number < b.number : a.digits < b.digits;
    });
    return true;
}
}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const char* flag = argv[i];
        if (i + 1 >= argc)
            return usage();
        const char* value = argv[++i];
        if (!strcmp(flag, "--frames"))
            options.frames = value;
        else if (!strcmp(flag, "--sheet"))
            options.sheet = value;
        else if (!strcmp(flag, "--animations"))
            options.animations = value;
        else if (!strcmp(flag, "--session"))
            options.session = value;
        else if (!strcmp(flag, "--journal"))
            options.journal = value;
        else if (!strcmp(flag, "--font"))
            options.font = value;
        else if (!strcmp(flag, "--thumb"))
        {
            if (!parseSize(value, options.thumbW, options.thumbH))
                return usage();
        }
        else if (!strcmp(flag, "--anim-size"))
        {
            if (!parseSize(value, options.animW, options.animH))
                return usage();
        }
        else if (!strcmp(flag, "--max-width"))
        {
            if (!parseNumber(value, 64, 30000, options.maxWidth))
                return usage();
        }
        else if (!strcmp(flag, "--frame-ms"))
        {
            uint32_t ms = 0;
            if (!parseNumber(value, 20, 60000, ms))
                return usage();
            options.frameMs = static_cast<int>(ms);
        }
        else
            return usage();
    }
    if (options.frames.empty() || options.sheet.empty())
        return usage();
    if (options.animations.empty())
        options.animations = (fs::path(options.sheet).parent_path() / "battles").string();

    contact_sheet::Scenes scenes;
    if (!options.session.empty())
    {
        std::string text;
        if (readText(options.session, contact_sheet::kMaxSessionBytes, text))
            scenes = contact_sheet::readScenes(text, options.session.c_str());
        else
            fprintf(stderr, "contact_sheet: warning: cannot read the session %s; the frames have no scenes\n",
                    options.session.c_str());
    }
    if (!options.journal.empty())
    {
        std::string text;
        if (readText(options.journal, contact_sheet::kMaxJournalBytes, text))
            contact_sheet::applyJournal(text, scenes);
        else
            fprintf(stderr, "contact_sheet: warning: cannot read the journal %s; the decks' battles are not told\n",
                    options.journal.c_str());
    }
    contact_sheet::Font font;
    if (!options.font.empty())
    {
        std::string why;
        if (!font.load(options.font, kFontPixels, why))
            fprintf(stderr, "contact_sheet: warning: the font %s: %s; the tiles have no labels\n", options.font.c_str(),
                    why.c_str());
    }

    std::vector<Frame> frames;
    if (!listFrames(options.frames, frames))
    {
        fprintf(stderr, "contact_sheet: cannot read the frames folder %s; no sheet\n", options.frames.c_str());
        return 1;
    }
    if (frames.empty())
    {
        fprintf(stderr, "contact_sheet: no frame_<number>.png in %s; no sheet\n", options.frames.c_str());
        return 1;
    }
    if (frames.size() > kMaxTiles)
    {
        fprintf(stderr, "contact_sheet: warning: %zu frames in %s; the sheet shows the first %zu\n", frames.size(),
                options.frames.c_str(), kMaxTiles);
        frames.resize(kMaxTiles);
    }

    const uint32_t tileW = options.thumbW;
    const uint32_t tileH = options.thumbH + kBandHeight;
    const uint32_t fit = std::max<uint32_t>(1, (options.maxWidth - kGap) / (tileW + kGap));
    const uint32_t columns = std::min<uint32_t>(fit, static_cast<uint32_t>(frames.size()));
    const uint32_t rows = static_cast<uint32_t>((frames.size() + columns - 1) / columns);
    Image sheet(kGap + columns * (tileW + kGap), kGap + rows * (tileH + kGap), kBackground);

    std::vector<std::vector<Image>> animations(scenes.scenes.size());
    size_t unreadable = 0;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const Frame& frame = frames[i];
        const uint32_t x = kGap + static_cast<uint32_t>(i % columns) * (tileW + kGap);
        const uint32_t y = kGap + static_cast<uint32_t>(i / columns) * (tileH + kGap);
        const int scene = scenes.sceneOf(frame.number);
        const bool battle = scene >= 0 && scenes.scenes[scene].motion;
        sheet.fill(x, y, tileW, options.thumbH, kBoxColour);
        Image picture;
        std::string why;
        const bool read = contact_sheet::readPng(frame.path.string(), picture, why);
        if (read)
        {
            contact_sheet::drawFitted(picture, sheet, x, y, tileW, options.thumbH);
            if (battle)
            {
                Image still(options.animW, options.animH, kBoxColour);
                contact_sheet::drawFitted(picture, still, 0, 0, options.animW, options.animH);
                animations[scene].push_back(std::move(still));
            }
        }
        else
        {
            ++unreadable;
            fprintf(stderr, "contact_sheet: warning: the frame %s does not read (%s); its tile is empty\n",
                    frame.path.string().c_str(), why.c_str());
        }
        const uint32_t bandY = y + options.thumbH;
        sheet.fill(x, bandY, tileW, kBandHeight, battle ? kBattleBand : kBandColours[scene < 0 ? 0 : scene % 2]);
        std::string first = frame.digits;
        if (battle)
            first += "  battle";
        if (!read)
            first += "  (unreadable)";
        font.draw(sheet, first, static_cast<int32_t>(x + 4), static_cast<int32_t>(bandY + 2), tileW - 8, kTextColour);
        if (scene >= 0)
            font.draw(sheet, scenes.scenes[scene].name, static_cast<int32_t>(x + 4),
                      static_cast<int32_t>(bandY + 2 + kLineHeight), tileW - 8, kTextColour);
    }

    std::string why;
    std::error_code folderError;
    if (fs::path(options.sheet).has_parent_path())
        fs::create_directories(fs::path(options.sheet).parent_path(), folderError);
    if (!contact_sheet::writePng(options.sheet, sheet, why))
    {
        fprintf(stderr, "contact_sheet: the sheet %s is not written: %s\n", options.sheet.c_str(), why.c_str());
        return 1;
    }
    size_t battles = 0;
    for (const contact_sheet::Scene& scene : scenes.scenes)
        battles += scene.motion ? 1 : 0;
    printf("contact_sheet: %zu frames (%zu unreadable), %zu scenes, %zu battles: %s (%u x %u)\n", frames.size(),
           unreadable, scenes.scenes.size(), battles, options.sheet.c_str(), sheet.width, sheet.height);

    bool madeFolder = false;
    for (size_t i = 0; i < animations.size(); ++i)
    {
        if (animations[i].size() < 2)
            continue;
        if (!madeFolder)
        {
            std::error_code error;
            fs::create_directories(options.animations, error);
            if (error)
            {
                fprintf(stderr, "contact_sheet: warning: the folder %s cannot be made (%s); no animations\n",
                        options.animations.c_str(), error.message().c_str());
                break;
            }
            madeFolder = true;
        }
        const contact_sheet::Scene& scene = scenes.scenes[i];
        uint64_t first = 0;
        for (const Frame& frame : frames)
            if (scenes.sceneOf(frame.number) == static_cast<int>(i))
            {
                first = frame.number;
                break;
            }
        char prefix[32];
        snprintf(prefix, sizeof(prefix), "%04llu_", static_cast<unsigned long long>(first));
        const std::string path =
            (fs::path(options.animations) / (prefix + contact_sheet::slug(scene.name) + ".webp")).string();
        if (contact_sheet::writeAnimatedWebp(path, animations[i], options.frameMs, why))
            printf("contact_sheet: battle animation %s (%zu frames)\n", path.c_str(), animations[i].size());
        else
            fprintf(stderr, "contact_sheet: warning: the animation %s is not written: %s\n", path.c_str(), why.c_str());
    }
    return 0;
}
