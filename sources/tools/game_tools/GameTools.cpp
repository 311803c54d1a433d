#include "tools/game_tools/GameTools.h"

#include "core/Log.h"
#include "core/plist/Plist.h"

#include <cstring>

namespace game_tools
{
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
