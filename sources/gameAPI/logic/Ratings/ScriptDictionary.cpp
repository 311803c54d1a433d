#include "gameAPI/logic/Ratings/ScriptDictionary.h"

#include "core/plist/Plist.h"
#include "lua/LuaZyr.h"

namespace gameAPI
{
ScriptDictionary::~ScriptDictionary()
{
    drop();
    for (plist::Element* tree : mRetired)
        plist::destroyElement(tree);
}

void ScriptDictionary::releaseUnreachable()
{
    lua_State* state = luaZyr::getState();
    if (state == mHandedTo)
        return;
    // The state the kept trees were handed to is gone: nothing holds them.
    for (plist::Element* tree : mRetired)
        plist::destroyElement(tree);
    mRetired.clear();
    mHandedTo = state;
}

plist::Elem ScriptDictionary::rebuild()
{
    drop();
    mCurrent = plist::createElement(plist::tDict, nullptr, nullptr);
    return plist::Elem(mCurrent);
}

void ScriptDictionary::drop()
{
    releaseUnreachable();
    if (!mCurrent)
        return;
    if (mHandedTo)
        mRetired.push_back(mCurrent);
    else
        plist::destroyElement(mCurrent);
    mCurrent = nullptr;
}
}  // namespace gameAPI
