#pragma once

#include "common/SimpleArray.h"
#include "common/SimpleString.h"
#include "game/GameSound/GameSoundTemplate.h"

// A template over up to 16 names, each another template's or, when no
// template has it, a sound file's. The names are looked up once, at the first
// use; templates removed later go unnoticed, so the whole set is always
// removed and loaded again together.
class GameSoundContainerTemplate : public GameSoundTemplate
{
public:
    static constexpr uint32_t kMaxChildren = 16;
    static constexpr uint32_t kSoundNameSize = 64;
    // Containers nested in one another, this one counted: a child template
    // that nests deeper, or holds this container, is left out with a warning.
    static constexpr uint32_t kMaxNesting = 4;

    // Each child preloaded; true only when every one succeeded.
    bool preload(bool deferred) override;
    // An array of names; empty names are logged and skipped. True when at
    // least one name was taken.
    bool load(plist::Elem element) override;

    uint32_t getNumNames() const { return mNames.size(); }
    const char* getChildName(uint32_t index) const { return mNames[index].c_str(); }

protected:
    explicit GameSoundContainerTemplate(const char* name) : GameSoundTemplate(name) {}

    void resolve();
    bool isRefused(uint32_t index) const { return (mRefused >> index & 1u) != 0; }
    // The child of that index with this container's settings on top, or null.
    GameSound* createChild(uint32_t index, const Vec2* position);

    SimpleArray<SimpleString<kSoundNameSize>, kMaxChildren> mNames;
    SimpleArray<GameSoundTemplate*, kMaxChildren> mResolved;  // by position of the names; null: a sound file
    uint32_t mRefused = 0;                                    // bit i: the child at i is left out (see kMaxNesting)
};
