/*
 * Plays its children one at a time by watching the current child's state. A played child joins the
 * active list and is updated there; the sequence's own update merely notices that it has stopped,
 * then starts the next, loops or ends. State changes of the sequence go to the current child
 * through onStateChanged, while volume, speed and position go to all children.
 */
#include "game/GameSound/sequence/GameSoundSequence.h"

// Children beyond the fourth are ignored: they get no reference and add nothing to the duration.
GameSoundSequence::GameSoundSequence(GameSound* const* children, uint32_t count)
{
    for (uint32_t i = 0; i < count && mChildren.canAdd(); ++i)
    {
        children[i]->addRef();
        mChildren.pushBack(children[i]);
        mDuration += children[i]->getDuration();
    }
}

GameSoundSequence::~GameSoundSequence()
{
    for (GameSound* child : mChildren)
        child->release();
    mChildren.clear();
}

// Passes the volume on only when the sequence's own value changed, so repeating a value doesn't
// overwrite a volume set on a child directly.
bool GameSoundSequence::setVolume(float volume)
{
    const bool changed = GameSound::setVolume(volume);
    if (changed)
        for (GameSound* child : mChildren)
            child->setVolume(volume);
    return changed;
}

bool GameSoundSequence::setSpeed(float speed)
{
    const bool changed = GameSound::setSpeed(speed);
    if (changed)
        for (GameSound* child : mChildren)
            child->setSpeed(speed);
    return changed;
}

bool GameSoundSequence::setPosition(const Vec2& position)
{
    const bool changed = GameSound::setPosition(position);
    if (changed)
        for (GameSound* child : mChildren)
            child->setPosition(position);
    return changed;
}

bool GameSoundSequence::update(float dt)
{
    if (!GameSound::update(dt))
        return false;
    // A paused sequence must leave here: its child is paused too and would count as finished
    // below.
    if (mState != sPlaying)
        return true;
    if (mChildren.empty())
        return false;
    if (mChildren[uint32_t(mCurrent)]->getState() == sPlaying)
        return true;
    ++mCurrent;
    if (mCurrent >= int32_t(mChildren.size()))
    {
        // The index has to be back in range before stop(), which reaches onStateChanged and reads
        // mChildren[mCurrent]. With three children it stands at 3 here.
        mCurrent = 0;
        if (!isLooping())
        {
            stop(this);
            return false;
        }
    }
    // play() can refuse, for example when the active list is full; the sequence then ends instead
    // of waiting for a child that never started.
    if (!play(mChildren[uint32_t(mCurrent)]))
    {
        stop(this);
        return false;
    }
    return true;
}

void GameSoundSequence::onStateChanged(int32_t state)
{
    if (mChildren.empty())
        return;
    GameSound* current = mChildren[uint32_t(mCurrent)];
    if (state == sStopped)
    {
        // Stop the child before rewinding, or the first child would be stopped instead of the
        // current one.
        stop(current);
        mCurrent = 0;
    }
    else if (state == sPaused)
    {
        pause(current, true);
    }
    else if (state == sPlaying)
    {
        play(current);
    }
}

GameSoundTemplate* GameSoundSequenceTemplate::creator(const char* templateName)
{
    return new GameSoundSequenceTemplate(templateName);
}

void GameSoundSequenceTemplate::destroyer(GameSoundTemplate* templ)
{
    if (ZYR_CHECK(dynamic_cast<GameSoundSequenceTemplate*>(templ) != NULL))
        delete templ;
}

GameSound* GameSoundSequenceTemplate::createInstance(const Vec2* position)
{
    if (mNames.empty() || !canCreate(position))
        return nullptr;
    GameSound* children[GameSoundSequence::kMaxChildren] = {};
    uint32_t kept = 0;
    // Children that can't be created are skipped and the rest move up, keeping their order.
    for (uint32_t i = 0; i < mNames.size() && kept < GameSoundSequence::kMaxChildren; ++i)
        if (GameSound* child = createChild(i, position))
            children[kept++] = child;
    GameSound* sequence = new GameSoundSequence(children, kept);
    // The sequence has taken its own references, so dropping these leaves it the sole holder.
    for (uint32_t i = 0; i < kept; ++i)
        children[i]->release();
    return sequence;
}
