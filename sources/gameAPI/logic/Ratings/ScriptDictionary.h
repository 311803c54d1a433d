#pragma once

#include "core/plist/PlistAccess.h"

#include <vector>

struct lua_State;

namespace gameAPI
{
// A dictionary that a module builds for the scripts from its stored answer.
// A script may keep elements of a tree it was handed past the next rebuild,
// so a replaced tree is not destroyed then: it is kept until the Lua state
// it was handed to is gone (checked at each rebuild and drop) or the process
// ends. Main thread only.
class ScriptDictionary
{
public:
    ScriptDictionary() = default;
    ScriptDictionary(const ScriptDictionary&) = delete;
    ScriptDictionary& operator=(const ScriptDictionary&) = delete;
    ~ScriptDictionary();

    // A new empty root dictionary, now the current one.
    plist::Elem rebuild();
    plist::Elem get() const { return plist::Elem(mCurrent); }
    bool exists() const { return mCurrent != nullptr; }
    // No current dictionary any more; the old one is kept as above.
    void drop();

private:
    void releaseUnreachable();

    plist::Element* mCurrent = nullptr;
    std::vector<plist::Element*> mRetired;
    lua_State* mHandedTo = nullptr;  // the state the kept trees were made for
};
}  // namespace gameAPI
