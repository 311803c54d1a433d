#include "game/GameSound/GameSoundContainerTemplate.h"

#include "core/Log.h"
#include "game/GameSound/GameSound.h"
#include "game/GameSound/single/GameSoundSingle.h"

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

void GameSoundContainerTemplate::resolve()
{
    if (!mResolved.empty())
        return;
    for (const SimpleString<kSoundNameSize>& name : mNames)
        mResolved.pushBack(GameSoundTemplate::get(name.c_str()));
}

bool GameSoundContainerTemplate::preload(bool deferred)
{
    if (mNames.empty())
        return false;
    resolve();
    bool result = true;
    for (uint32_t i = 0; i < mNames.size(); ++i)
    {
        const bool done = mResolved[i] ? mResolved[i]->preload(deferred) : preloadSound(mNames[i].c_str(), deferred);
        result = done && result;
    }
    return result;
}

GameSound* GameSoundContainerTemplate::createChild(uint32_t index, const Vec2* position)
{
    resolve();
    if (index >= mResolved.size())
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
