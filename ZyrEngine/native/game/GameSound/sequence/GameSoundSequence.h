#pragma once

#include "common/SimpleArray.h"
#include "game/GameSound/GameSound.h"
#include "game/GameSound/GameSoundContainerTemplate.h"

// A game sound of up to four game sounds played one after the other; with
// loop it starts again after the last. The children join the active list
// themselves when played; volume, speed and position changes go on to them.
class GameSoundSequence : public GameSound
{
public:
    static constexpr uint32_t kMaxChildren = 4;

    // Takes one reference on each of the first four children.
    GameSoundSequence(GameSound* const* children, uint32_t count);

    float getDuration() const override { return mDuration; }
    bool setVolume(float volume) override;
    bool setSpeed(float speed) override;
    bool setPosition(const Vec2& position) override;
    bool update(float dt) override;

    uint32_t getNumChildren() const { return mChildren.size(); }
    GameSound* getChild(uint32_t index) const { return mChildren[index]; }
    int32_t getCurrentIndex() const { return mCurrent; }

protected:
    ~GameSoundSequence() override;

    void onStateChanged(int32_t state) override;
    void applyVolume(float) override {}
    void applySpeed(float) override {}

private:
    SimpleArray<GameSound*, kMaxChildren> mChildren;  // one reference each
    int32_t mCurrent = 0;
    float mDuration = 0.0f;  // seconds: the sum of the children's
};

// The "sequence" kind: the children in order, at most four.
class GameSoundSequenceTemplate : public GameSoundContainerTemplate
{
public:
    static GameSoundTemplate* creator(const char* templateName);
    static void destroyer(GameSoundTemplate* templ);

    const char* getTypeName() const override { return "sequence"; }
    GameSound* createInstance(const Vec2* position) override;

private:
    explicit GameSoundSequenceTemplate(const char* name) : GameSoundContainerTemplate(name) {}
};
