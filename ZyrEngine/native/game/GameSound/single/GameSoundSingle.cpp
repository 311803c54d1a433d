/*
 * Ties one game sound to one source from the sound manager. State changes and looping are passed
 * to the source at once, volume and speed when the base class applies them, and update() ends the
 * sound when the source is no longer playing or paused. The template part reads a sound name from
 * the configuration and creates sounds from it.
 */
#include "game/GameSound/single/GameSoundSingle.h"

#include "media/sound/SoundManager.h"
#include "media/sound/SoundSource.h"

#include <cstring>

// Without a ready manager mSource stays null. The object remains usable: its methods test for
// that, the duration is 0 and the first update while playing ends it.
GameSoundSingle::GameSoundSingle(const char* soundName)
{
    if (SoundManager::isReady())
        mSource = SoundManager::get()->createSource(soundName, "", false, false);
}

GameSoundSingle::~GameSoundSingle()
{
    if (mSource)
        mSource->release();
    mSource = nullptr;
}

float GameSoundSingle::getDuration() const
{
    return mSource ? mSource->getDuration() : 0.0f;
}

bool GameSoundSingle::setLoop(bool on)
{
    // Passed on immediately, as looping has no apply step like volume and speed.
    const bool changed = GameSound::setLoop(on);
    if (changed && mSource)
        mSource->setLooping(on);
    return changed;
}

bool GameSoundSingle::update(float dt)
{
    if (!GameSound::update(dt))
        return false;
    if (mState != sPlaying)
        return true;
    const int32_t sourceState = mSource ? mSource->getState() : SoundSource::ssNone;
    // A source may be paused while the sound itself counts as playing; that is not an end, so the
    // sound waits.
    if (mSource && (sourceState == SoundSource::ssPlaying || sourceState == SoundSource::ssPaused))
        return true;
    // The state must become stopped here, since the source finishing by itself doesn't change it.
    stop(this);
    return false;
}

void GameSoundSingle::onStateChanged(int32_t state)
{
    if (!mSource)
        return;
    if (state == sPlaying)
        mSource->play();
    else if (state == sPaused)
        mSource->pause(true);
    else if (state == sStopped)
        mSource->stop();
}

void GameSoundSingle::applyVolume(float volume)
{
    if (mSource)
        mSource->setVolume(volume);
}

void GameSoundSingle::applySpeed(float speed)
{
    if (mSource)
        mSource->setSpeed(speed);
}

GameSoundTemplate* GameSoundSingleTemplate::creator(const char* templateName)
{
    return new GameSoundSingleTemplate(templateName);
}

void GameSoundSingleTemplate::destroyer(GameSoundTemplate* templ)
{
    if (ZYR_CHECK(dynamic_cast<GameSoundSingleTemplate*>(templ) != NULL))
        delete templ;
}

GameSound* GameSoundSingleTemplate::createInstance(const Vec2* position)
{
    if (mSoundName.empty() || !canCreate(position))
        return nullptr;
    GameSound* sound = new GameSoundSingle(mSoundName.c_str());
    applyTemplate(sound);
    // The position is set only when given; otherwise the sound stays without one from this call.
    if (position)
        sound->setPosition(*position);
    return sound;
}

bool GameSoundSingleTemplate::preload(bool deferred)
{
    return preloadSound(mSoundName.c_str(), deferred);
}

// Accepts three forms: a plain string, an array whose first entry is the name, or a dictionary
// with a "name" key. An absent name becomes empty and makes the load fail.
bool GameSoundSingleTemplate::load(plist::Elem element)
{
    const char* name = nullptr;
    const uint32_t type = plist::getType(element);
    if (type == plist::tString)
        name = plist::getString(element, "");
    else if (type == plist::tArray)
        name = plist::getString(plist::getElemByIndex(element, 0), "");
    else
        name = plist::getString(plist::getElem(element, "name"), "");
    // Longer names are cut to kSoundNameSize - 1 characters, and the load still succeeds.
    mSoundName.set(name, uint32_t(strnlen(name, kSoundNameSize - 1)));
    return !mSoundName.empty();
}
