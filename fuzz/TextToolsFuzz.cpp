// The scripts' text helpers on any text: the visible length and the raw cut
// of marked-up text, and the frame-name format check, whose accepted
// formats must fill with one integer.
#include "FuzzSupport.h"

#include "gameplay/game/TextTools.h"
#include "tools/game_tools/GameTools.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* zeroTerminated = text.c_str();

    const int32_t visible = game::textLengthWithoutTags(zeroTerminated);
    if (visible < 0 || visible > int32_t(game::kMaxTextLength))
        abort();

    // The raw cut grows with the visible count and never passes the text.
    std::vector<uint32_t> wide(text.begin(), text.end());
    if (wide.size() > game::kMaxTextLength)
        wide.resize(game::kMaxTextLength);
    uint32_t previous = 0;
    for (uint32_t n = 0; n <= uint32_t(wide.size()) + 1; ++n)
    {
        const uint32_t cut = game::rawLengthOfVisible(wide.data(), uint32_t(wide.size()), n);
        if (cut < previous || cut > wide.size())
            abort();
        previous = cut;
    }

    if (game_tools::isFrameNameFormat(zeroTerminated))
    {
        char name[128];
        snprintf(name, sizeof(name), zeroTerminated, 7);
    }
    return 0;
}
