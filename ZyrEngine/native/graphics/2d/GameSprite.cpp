#include "graphics/2d/GameSprite.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "graphics/2d/AnimSprite.h"
#include "graphics/2d/GameSpriteTemplate.h"
#include "graphics/2d/Sprite.h"

#include <algorithm>

int32_t GameSprite::msDefaultQueue = 0;
uint32_t GameSprite::msUidCounter = 0;

// ---- affectors

bool GameSprite::Affector::takeOwnership()
{
    if (mOwned)
    {
        ZYR_LOG_ERROR("Affector %p already has an owner: not taken again\n", static_cast<void*>(this));
        return false;
    }
    mOwned = true;
    return true;
}

// ---- listeners

GameSprite::Listener::~Listener()
{
    stopListening();
}

void GameSprite::Listener::stopListening()
{
    // Each game sprite leaves the list as it is cleared.
    while (!mGameSprites.empty())
        mGameSprites.back()->attachListener(nullptr);
}

void GameSprite::attachListener(Listener* listener)
{
    if (listener == mListener)
        return;
    if (mListener)
    {
        std::vector<GameSprite*>& sprites = mListener->mGameSprites;
        sprites.erase(std::find(sprites.begin(), sprites.end(), this));
    }
    mListener = listener;
    if (mListener)
        mListener->mGameSprites.push_back(this);
}

// ---- module

void GameSprite::init(int32_t defaultQueue)
{
    (void)ZYR_CHECK(defaultQueue >= 0);
    msDefaultQueue = defaultQueue;
    GameSpriteTemplate::init();
}

void GameSprite::shutdown()
{
    GameSpriteTemplate::shutdown();
}

int32_t GameSprite::getDefaultQueue()
{
    return msDefaultQueue;
}

GameSprite* GameSprite::createFromSprite(Sprite* sprite, uint8_t flags, Listener* listener, int32_t queue)
{
    if (!sprite)
        return nullptr;
    if ((flags & GAME_SPRITE_FLAG_ANIMATED) && !dynamic_cast<AnimSprite*>(sprite))
    {
        ZYR_REPORT("!\"Invalid sprite type!\"");
        if (flags & GAME_SPRITE_FLAG_DESTROY_SPRITE)
            sprite->destroy();
        return nullptr;
    }
    GameSprite* gameSprite = new GameSprite(sprite, listener);
    gameSprite->FlagSet::setFlags(flags);
    const int32_t target = queue < 0 ? msDefaultQueue : queue;
    // A negative default queue is no queue at all: refused like a missing one.
    if (target < 0 || !vary::add(gameSprite, uint32_t(target)))
    {
        delete gameSprite;
        return nullptr;
    }
    return gameSprite;
}

void GameSprite::safeDelete(GameSprite** gameSprite)
{
    if (!gameSprite)
        return;
    delete *gameSprite;
    *gameSprite = nullptr;
}

// ---- life

GameSprite::GameSprite(Sprite* sprite, Listener* listener)
    : mUid(++msUidCounter), mSprite(sprite), mPosition(sprite ? sprite->getCenter() : Vec2())
{
    if (mSprite)
        mSprite->holdForGameSprite();
    attachListener(listener);
}

GameSprite::~GameSprite()
{
    attachListener(nullptr);
    letGoOfSprite();
    releaseAffectors();
}

void GameSprite::onVaryRemoved()
{
    delete this;
}

void GameSprite::letGoOfSprite()
{
    if (!mSprite)
        return;
    mSprite->letGoForGameSprite();
    if (test(GAME_SPRITE_FLAG_DESTROY_SPRITE))
        mSprite->destroy();
    else if (test(GAME_SPRITE_FLAG_HIDE_SPRITE))
        mSprite->setVisible(false);
    mSprite = nullptr;
}

void GameSprite::releaseAffectors()
{
    while (!mAffectors.empty())
    {
        Affector* last = mAffectors[mAffectors.size() - 1];
        mAffectors.popBack();
        last->release();
    }
}

void GameSprite::remove()
{
    if (!ZYR_CHECK(mGameSpriteIsValid))
        return;
    mGameSpriteIsValid = 0;
    releaseAffectors();
    letGoOfSprite();
}

// ---- the queue step

AnimSprite* GameSprite::animSpriteFor(uint8_t bit)
{
    if (ZYR_CHECK(dynamic_cast<AnimSprite*>(mSprite) != nullptr))
        return static_cast<AnimSprite*>(mSprite);
    // Reported once: from now on the sprite is a plain one.
    FlagSet::clear(bit);
    return nullptr;
}

bool GameSprite::update(float dt)
{
    if (!mGameSpriteIsValid)
        return false;
    if (test(GAME_SPRITE_FLAG_PAUSED))
        return true;
    if (test(GAME_SPRITE_FLAG_ANIMATED) && mSprite)
    {
        if (AnimSprite* anim = animSpriteFor(GAME_SPRITE_FLAG_ANIMATED))
            (void)anim->update(dt);
    }
    mElapsedTime += dt;

    uint32_t i = 0;
    while (i < mAffectors.size())
    {
        Affector* affector = mAffectors[i];
        const bool keep = affector->update(this, dt);
        // The affector removed the game sprite: the list is already released.
        if (!mGameSpriteIsValid)
            return false;
        if (keep)
        {
            ++i;
            continue;
        }
        mAffectors.removeAt(i, test(GAME_SPRITE_FLAG_ORDERED_AFFECTORS));
        affector->release();
    }
    if (!mAffectors.empty())
        return true;

    if (test(GAME_SPRITE_FLAG_WAIT_ANIMATION) && mSprite)
    {
        AnimSprite* anim = animSpriteFor(GAME_SPRITE_FLAG_WAIT_ANIMATION);
        if (anim && !anim->isFinished())
            return true;
    }
    if (mListener)
        mListener->onFinished(this);
    return false;
}

// ---- affectors

bool GameSprite::addAffector(Affector* affector)
{
    if (!ZYR_CHECK(affector))
        return false;
    // Another owner's affector stays with it.
    if (!affector->takeOwnership())
        return false;
    const bool canAdd = ZYR_CHECK(mAffectors.canAdd());
    const bool hasSprite = ZYR_CHECK(mSprite);
    if (!canAdd || !hasSprite)
    {
        affector->release();
        return false;
    }
    if (affector->update(this, 0.0f))
        mAffectors.pushBack(affector);
    else
        affector->release();
    return true;
}

void GameSprite::clearAffectors()
{
    releaseAffectors();
}

// ---- accessors

Sprite* GameSprite::getSprite() const
{
    (void)ZYR_CHECK(mGameSpriteIsValid);
    return mSprite;
}

float GameSprite::getElapsedTime() const
{
    (void)ZYR_CHECK(mGameSpriteIsValid);
    return mElapsedTime;
}

const Vec2& GameSprite::getPosition() const
{
    (void)ZYR_CHECK(mGameSpriteIsValid);
    return mPosition;
}

void GameSprite::setPosition(const Vec2& position)
{
    if (mSprite)
    {
        const Vec2& at = mSprite->getPosition();
        mSprite->setPosition(Vec2(at.x + position.x - mPosition.x, at.y + position.y - mPosition.y));
    }
    mPosition = position;
}

void GameSprite::pause()
{
    if (ZYR_CHECK(mGameSpriteIsValid))
        FlagSet::set(GAME_SPRITE_FLAG_PAUSED);
}

void GameSprite::play()
{
    if (ZYR_CHECK(mGameSpriteIsValid))
        FlagSet::clear(GAME_SPRITE_FLAG_PAUSED);
}

bool GameSprite::isPaused() const
{
    (void)ZYR_CHECK(mGameSpriteIsValid);
    return test(GAME_SPRITE_FLAG_PAUSED);
}

// A removed game sprite never finishes, but it keeps the listener it is
// given so that both ends stay known to each other.
void GameSprite::setListener(Listener* listener)
{
    (void)ZYR_CHECK(mGameSpriteIsValid);
    attachListener(listener);
}

// ---- time window

float TimeRange::getProgress() const
{
    if (mTime < mStart)
        return 0.0f;
    if (mTime >= mEnd)
        return 1.0f;
    const float p = (mTime - mStart) / (mEnd - mStart);
    return mEasing ? mEasing(p) : p;
}
