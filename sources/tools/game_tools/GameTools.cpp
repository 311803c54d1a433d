#include "tools/game_tools/GameTools.h"

#include "core/Log.h"
#include "core/plist/Plist.h"

#include "common/SimpleString.h"

#include <cstdlib>
#include <cstring>

namespace game_tools
{
uint32_t parseConfigTimeStr(const char* text)
{
    if (!text || !*text)
        return 0;
    struct Unit
    {
        char letter;
        uint32_t seconds;
    };
    static const Unit kUnits[] = {{'w', 604800}, {'d', 86400}, {'h', 3600}, {'m', 60}, {'s', 1}};
    SimpleString<32> rest(text);
    uint32_t sum = 0;
    for (const Unit& unit : kUnits)
    {
        if (rest.empty())
            break;
        const char* found = strchr(rest.c_str(), unit.letter);
        if (!found)
            found = strchr(rest.c_str(), unit.letter - 'a' + 'A');
        if (!found)
            continue;
        sum += uint32_t(atoi(rest.c_str())) * unit.seconds;
        rest = SimpleString<32>(found + 1);
    }
    return sum;
}

plist::Element* loadPlistFromBuffer(const void* data, uint32_t size, plist::Allocator* allocator,
                                    const char* context, const char* sourceFile, int32_t line)
{
    plist::Element* root = data && size ? plist::load(data, size, allocator) : nullptr;
    if (root)
        return root;
    const char* file = sourceFile ? sourceFile : "";
    if (const char* slash = strrchr(file, '/'))
        file = slash + 1;
    ZYR_LOG_WARNING("plist_load: %s:%d, %s\n", file, line, context ? context : "");
    return nullptr;
}
}  // namespace game_tools
