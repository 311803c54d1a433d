#include "game/GameSound/GameSoundContainerTemplate.h"

#include "core/Log.h"
#include "game/GameSound/GameSound.h"
#include "game/GameSound/single/GameSoundSingle.h"

#include <algorithm>
#include <cstring>

bool GameSoundContainerTemplate::load(plist::Elem element)
{
    if (plist::getType(element) != plist::tArray)
        return false;
    const uint32_t count = plist::getNumElems(element);
    for (uint32_t i = 0; i < count; ++i)
    {
        const char* name = plist::getString(plist::getElemByIndex(element, i), "");
        if (!name[0])
        {
            ZYR_LOG_ERROR("Invalid sound in container set detected!\n");
            continue;
        }
        if (!mNames.canAdd())
        {
            ZYR_LOG_WARNING("Game Sound Template '%s' holds at most %d sounds, '%s' is dropped!\n", getName(),
                            int32_t(kMaxChildren), name);
            continue;
        }
        mNames.add().set(name, uint32_t(strnlen(name, kSoundNameSize - 1)));
    }
    return !mNames.empty();
}

namespace
{
// How many containers deep the template of that name nests, counting
// itself; more than `limit` once it goes past it (a template that contains
// itself, at any depth, never ends). 0 for a sound file or a single sound.
uint32_t nesting(const char* name, uint32_t limit)
{
    const auto* container = dynamic_cast<const GameSoundContainerTemplate*>(GameSoundTemplate::get(name));
    if (!container)
        return 0;
    if (limit == 0)
        return 1;
    uint32_t deepest = 0;
    for (uint32_t i = 0; i < container->getNumNames() && deepest < limit; ++i)
        deepest = std::max(deepest, nesting(container->getChildName(i), limit - 1));
    return deepest + 1;
}
}  // namespace

void GameSoundContainerTemplate::resolve()
{
    if (!mResolved.empty())
        return;
    mRefused = 0;
    for (uint32_t i = 0; i < mNames.size(); ++i)
    {
        GameSoundTemplate* child = GameSoundTemplate::get(mNames[i].c_str());
        // The config is outside input: a container that holds itself, or
        // nests too deep, would recurse without end (or multiply its sounds
        // past any limit) at every preload and play.
        if (child && nesting(mNames[i].c_str(), kMaxNesting - 1) >= kMaxNesting)
        {
            ZYR_LOG_WARNING("Game Sound Template '%s': '%s' contains it or nests deeper than %u containers; it is "
                            "left out\n",
                            getName(), mNames[i].c_str(), kMaxNesting);
            mRefused |= 1u << i;
            child = nullptr;
        }
        mResolved.pushBack(child);
    }
}

bool GameSoundContainerTemplate::preload(bool deferred)
{
    if (mNames.empty())
        return false;
    resolve();
    bool result = true;
    for (uint32_t i = 0; i < mNames.size(); ++i)
    {
        if (isRefused(i))
        {
            result = false;
            continue;
        }
        const bool done = mResolved[i] ? mResolved[i]->preload(deferred) : preloadSound(mNames[i].c_str(), deferred);
        result = done && result;
    }
    return result;
}

GameSound* GameSoundContainerTemplate::createChild(uint32_t index, const Vec2* position)
{
    resolve();
    if (index >= mResolved.size() || isRefused(index))
        return nullptr;
    GameSound* child = nullptr;
    if (mResolved[index])
    {
        child = mResolved[index]->createInstance(position);
        if (!child)
            return nullptr;
    }
    else
    {
        child = new GameSoundSingle(mNames[index].c_str());
        // Positioned like the container's other children, so that its group
        // attenuates a sound file as it does a template's sound.
        if (position)
            child->setPosition(*position);
    }
    applyTemplate(child);
    return child;
}
