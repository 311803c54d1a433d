// Property lists in either form. A tree that loads is saved in both forms;
// the binary form must load again. The XML form writes keys without
// escaping, so a key holding "</key>" cannot come back: it is only read.
#include "FuzzSupport.h"

#include "core/Memory.h"
#include "core/plist/Plist.h"

#include <cstdlib>
#include <vector>

namespace
{
void reload(const plist::Element* root, bool binary)
{
    uint32_t length = 0;
    uint8_t* saved = plist::save(root, binary, &length);
    if (!saved)
        abort();
    plist::Element* again = plist::load(saved, length);
    if (binary && !again)
        abort();
    plist::destroyElement(again);
    zyr_free(saved);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    // Files come with a zero byte after them (the file reads add it).
    std::vector<uint8_t> text(data, data + size);
    text.push_back(0);
    plist::Element* root = plist::load(text.data(), uint32_t(size));
    if (!root)
        return 0;
    reload(root, true);
    reload(root, false);
    plist::destroyElement(root);
    return 0;
}
