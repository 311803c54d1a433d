// Dotted paths of UI elements, as scripts give them to getChildByPath: any
// path finds an element of the tree or nothing, and never writes past the
// name buffer of a segment.
#include "FuzzSupport.h"

#include "ui/elems/UIElement.h"

#include <cstdlib>
#include <string>

namespace
{
// page > a > b > c, and page > a > a 63-character name > leaf: every name
// the buffer can hold, and one level more below the longest.
UIElement* tree()
{
    static UIElement* page = [] {
        UIElement* root = UIElement::create("page", nullptr, 0, true);
        UIElement* a = UIElement::create("a", root, 0, true);
        UIElement* b = UIElement::create("b", a, 0, true);
        UIElement::create("c", b, 0, true);
        UIElement* longest = UIElement::create(std::string(UIElement::kNameSize - 1, 'n').c_str(), a, 0, true);
        UIElement::create("leaf", longest, 0, true);
        return root;
    }();
    return page;
}

bool inTree(const UIElement* found)
{
    for (const UIElement* e = found; e; e = e->getParent())
        if (e == tree())
            return true;
    return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    const std::string path(reinterpret_cast<const char*>(data), size);
    const UIElement* found = tree()->getChildByPath(path.c_str());
    if (found && (found == tree() || !inTree(found)))
        abort();
    return 0;
}
