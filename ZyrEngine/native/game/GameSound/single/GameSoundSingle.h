#pragma once

#include "common/SimpleString.h"
#include "game/GameSound/GameSound.h"
#include "game/GameSound/GameSoundTemplate.h"

class SoundSource;

// A game sound of one sound source. Without a source (the sound manager not
// ready, the file missing) it plays nothing and ends at its first update
// after play.
class GameSoundSingle : public GameSound
{
public:
    // Makes the source (not playing) when the sound manager is ready.
    explicit GameSoundSingle(const char* soundName);

    float getDuration() const override;
    bool setLoop(bool on) override;
    bool update(float dt) override;

    SoundSource* getSource() const { return mSource; }

protected:
    ~GameSoundSingle() override;

    void onStateChanged(int32_t state) override;
    void applyVolume(float volume) override;
    void applySpeed(float speed) override;

private:
    SoundSource* mSource = nullptr;  // one reference, null when none could be made
};

// The "single" kind: one sound file.
class GameSoundSingleTemplate : public GameSoundTemplate
{
public:
    static constexpr uint32_t kSoundNameSize = 64;

    static GameSoundTemplate* creator(const char* templateName);
    static void destroyer(GameSoundTemplate* templ);

    const char* getTypeName() const override { return "single"; }
    GameSound* createInstance(const Vec2* position) override;
    bool preload(bool deferred) override;
    // A string, an array whose first item is the string, or a dictionary
    // whose "name" item is; true when the name is not empty.
    bool load(plist::Elem element) override;

    const char* getSoundName() const { return mSoundName.c_str(); }

private:
    explicit GameSoundSingleTemplate(const char* name) : GameSoundTemplate(name) {}

    SimpleString<kSoundNameSize> mSoundName;
};
