#include "game/GameSound/GameSound.h"

#include "core/Event.h"
#include "core/EventIds.h"
#include "core/Vary.h"
#include "game/GameSound/GameSoundGroup.h"
#include "game/GameSound/GameSoundTemplate.h"

namespace
{
SimpleArray<GameSound*, GameSound::kMaxActive> gActive;  // one reference each
bool gMute = false;
// The sound whose event 90 is being delivered: a remove of it waits until
// the handlers return, since the frame step still releases it afterwards.
GameSound* gAnnounced = nullptr;
bool gRemoveAnnounced = false;
}  // namespace

GameSound::~GameSound()
{
    if (test(fInActiveList))
    {
        const int32_t at = gActive.find(this);
        if (at >= 0)
            gActive.removeAt(uint32_t(at), false);
        clear(fInActiveList);
    }
    if (mGroup)
        mGroup->removeSound(this);
    mGroup = nullptr;
    for (Affector* affector : mAffectors)
        affector->release();
    mAffectors.clear();
}

void GameSound::shutdown()
{
    vary::removeUpdateCallback(updateAll);
    removeAll();
    GameSoundGroup::removeAll();
    GameSoundTemplate::removeAll();
    GameSoundTemplate::unregisterAllTypes();
}

void GameSound::updateAll(float dt)
{
    GameSoundGroup::updateAll(dt);
    for (uint32_t i = 0; i < gActive.size();)
    {
        GameSound* sound = gActive[i];
        if (sound->update(dt))
        {
            ++i;
            continue;
        }
        // The last entry moves into this place and is examined next.
        gActive.removeAt(i, false);
        sound->clear(fInActiveList);
        gAnnounced = sound;
        gRemoveAnnounced = false;
        event::fireEvent(EVENT_GAME_SOUND_FINISHED, sound);
        gAnnounced = nullptr;
        if (gRemoveAnnounced)
            sound->destroy();
        else
            sound->release();
    }
}

GameSound* GameSound::create(const char* templateName, const Vec2* position)
{
    GameSoundTemplate* source = GameSoundTemplate::get(templateName);
    return source ? source->createInstance(position) : nullptr;
}

bool GameSound::playByName(const char* templateName, const Vec2* position)
{
    GameSound* sound = create(templateName, position);
    if (!sound)
        return false;
    const bool played = play(sound);
    sound->release();
    return played;
}

bool GameSound::stop(GameSound* sound)
{
    if (!ZYR_CHECK(sound) || sound->mState == sStopped)
        return false;
    sound->mState = sStopped;
    sound->onStateChanged(sStopped);
    return true;
}

bool GameSound::setState(GameSound* sound, int32_t state)
{
    if (!ZYR_CHECK(sound) || sound->mState == state)
        return false;
    if (state == sPlaying && !sound->test(fInActiveList))
    {
        if (!gActive.canAdd())
            return false;
        sound->addRef();
        gActive.pushBack(sound);
        sound->set(fInActiveList);
    }
    sound->mState = state;
    sound->onStateChanged(state);
    return true;
}

void GameSound::remove(GameSound* sound)
{
    if (!sound)
        return;
    if (sound == gAnnounced)
        gRemoveAnnounced = true;
    else
        sound->destroy();
}

void GameSound::removeAll()
{
    // Every entry holds its own reference, so each sound lives until its own
    // release below, whatever the others' releases do.
    SimpleArray<GameSound*, kMaxActive> members = gActive;
    gActive.clear();
    for (GameSound* sound : members)
    {
        sound->clear(fInActiveList);
        stop(sound);
    }
    for (GameSound* sound : members)
        sound->release();
}

bool GameSound::addAffector(GameSound* sound, Affector* affector)
{
    if (!ZYR_CHECK(sound) || !affector || !sound->mAffectors.canAdd())
        return false;
    affector->addRef();
    sound->mAffectors.pushBack(affector);
    return true;
}

void GameSound::setEndWithAffectors(GameSound* sound, bool on)
{
    if (ZYR_CHECK(sound))
        sound->set(fEndWithAffectors, on);
}

void GameSound::setGroup(GameSound* sound, GameSoundGroup* group)
{
    if (!ZYR_CHECK(sound) || sound->mGroup == group)
        return;
    if (sound->mGroup)
        sound->mGroup->removeSound(sound);
    sound->mGroup = nullptr;
    if (group && group->addSound(sound))
        sound->mGroup = group;
    sound->applyEffectiveVolume();
}

void GameSound::mute()
{
    gMute = true;
}

void GameSound::unmute()
{
    gMute = false;
}

bool GameSound::isMute()
{
    return gMute;
}

bool GameSound::loadAll(plist::Elem sounds, plist::Elem groups)
{
    bool result = true;
    if (groups)
        result = GameSoundGroup::loadAll(groups) && result;
    if (sounds)
        result = GameSoundTemplate::loadAll(sounds) && result;
    return result;
}

uint32_t GameSound::getNumActive()
{
    return gActive.size();
}

GameSound* GameSound::getActive(uint32_t index)
{
    return gActive[index];
}

bool GameSound::setVolume(float volume)
{
    if (volume == mVolume)
        return false;
    mVolume = volume;
    set(fApplyVolume);
    return true;
}

bool GameSound::setSpeed(float speed)
{
    if (speed == mSpeed)
        return false;
    mSpeed = speed;
    set(fApplySpeed);
    return true;
}

bool GameSound::setLoop(bool on)
{
    if (on == test(fLoop))
        return false;
    set(fLoop, on);
    return true;
}

bool GameSound::setPosition(const Vec2& position)
{
    if (test(fPositioned) && position == mPosition)
        return false;
    mPosition = position;
    set(fPositioned);
    set(fApplyVolume);
    return true;
}

bool GameSound::update(float dt)
{
    if (mState != sPaused)
    {
        const bool hadAffectors = !mAffectors.empty();
        for (uint32_t i = 0; i < mAffectors.size();)
        {
            Affector* affector = mAffectors[i];
            if (affector->update(this, dt))
            {
                ++i;
                continue;
            }
            mAffectors.removeAt(i, false);
            affector->release();
        }
        if (hadAffectors && mAffectors.empty() && test(fEndWithAffectors))
            return false;
    }
    if (test(fApplyVolume))
        applyEffectiveVolume();
    if (test(fApplySpeed))
    {
        applySpeed(mSpeed);
        clear(fApplySpeed);
    }
    return mState != sStopped;
}

void GameSound::applyEffectiveVolume()
{
    float volume = mVolume;
    if (mGroup && test(fPositioned))
        volume *= mGroup->distanceFactor(mPosition);
    applyVolume(volume);
    clear(fApplyVolume);
}
