#pragma once

// An engine run with the sound device on OpenAL Soft's null output, short
// WAVE files in the data storage, the sound configuration built as a
// property list, and a volume fade of the kind the game adds to its sounds.

#include "core/EventIds.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "game/GameSound/GameSound.h"
#include "game/GameSound/GameSoundGroup.h"
#include "game/GameSound/GameSoundTemplate.h"
#include "game/GameSound/sequence/GameSoundSequence.h"
#include "game/GameSound/single/GameSoundSingle.h"
#include "graphics/render/Render.h"
#include "graphics/render/View.h"
#include "media/sound/OpenAL/SoundSourceOpenAL.h"
#include "media/sound/SoundManager.h"
#include "media/sound/SoundSource.h"
#include "media/sound/SoundTestSupport.h"

#include <AL/al.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace zyr_test
{
// Moves the sound's volume from `from` to `to` over `duration` seconds, as
// the game's volume effect does.
class FadeAffector : public GameSound::Affector
{
public:
    FadeAffector(float duration, float from, float to) : mDuration(duration), mFrom(from), mTo(to) {}

    bool update(GameSound* sound, float dt) override
    {
        mTime += dt;
        const bool over = mTime >= mDuration;
        sound->setVolume(over ? mTo : mFrom + (mTo - mFrom) * (mTime / mDuration));
        return !over;
    }
    Affector* clone() const override { return new FadeAffector(mDuration, mFrom, mTo); }

    float getTime() const { return mTime; }

private:
    float mDuration;
    float mFrom;
    float mTo;
    float mTime = 0.0f;
};

class GameSoundTest : public FileFixture
{
protected:
    void SetUp() override
    {
        FileFixture::SetUp();
        // Short clicks: 20 ms; a longer tone: 2 s, that outlasts any test step.
        writeHost("data", "click.wav", pcmWave(1, 16, 44100, pcm16Ramp(1, 882)));
        writeHost("data", "tock.wav", pcmWave(1, 16, 44100, pcm16Ramp(1, 882)));
        writeHost("data", "tone.wav", pcmWave(1, 16, 22050, pcm16Ramp(1, 44100)));
        writeHost("data", "hum.wav", pcmWave(1, 16, 22050, pcm16Ramp(1, 44100)));
        app::onBecomeActive();
        gAnnounced.clear();
        event::regCallback(EVENT_GAME_SOUND_FINISHED, onAnnounced);
        mLog.clear();
    }

    void TearDown() override
    {
        plist::clear(mConfig);
        FileFixture::TearDown();
    }

    static void onAnnounced(unsigned char, void* data) { gAnnounced.push_back(static_cast<GameSound*>(data)); }

    // One frame of the engine: every queue, the sound manager's step first.
    static void frame(float dt = 0.02f) { app::update(dt); }

    // Frames until `done` holds; sources play in real time. False when it never did.
    template <typename Done>
    static bool framesUntil(Done done)
    {
        for (int i = 0; i < 3000; ++i)
        {
            frame();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    static SoundSourceOpenAL* sourceOf(GameSound* sound)
    {
        auto* single = dynamic_cast<GameSoundSingle*>(sound);
        return single ? static_cast<SoundSourceOpenAL*>(single->getSource()) : nullptr;
    }

    // The level OpenAL plays the sound at; -1 without a source.
    static float gain(GameSound* sound)
    {
        SoundSourceOpenAL* source = sourceOf(sound);
        if (!source)
            return -1.0f;
        ALfloat value = -1.0f;
        alGetSourcef(source->getALSource(), AL_GAIN, &value);
        return value;
    }

    static float pitch(GameSound* sound)
    {
        SoundSourceOpenAL* source = sourceOf(sound);
        ALfloat value = -1.0f;
        if (source)
            alGetSourcef(source->getALSource(), AL_PITCH, &value);
        return value;
    }

    // The 2D view centre, where the listener follows it.
    static void moveView(const Vec2& centre)
    {
        View2D* view = Render::get()->getView2D();
        view->setOffset(Vec2());
        view->setPosition(centre);
    }

    // Loads an XML property-list body as the sound configuration's root
    // (a dictionary holding "sounds" and "groups").
    plist::Elem loadConfig(const std::string& body)
    {
        plist::clear(mConfig);
        const std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>";
        mConfig = plist::load(xml.data(), uint32_t(xml.size()));
        EXPECT_TRUE(mConfig) << xml;
        return mConfig;
    }

    bool loadSounds(const std::string& sounds, const std::string& groups = "")
    {
        plist::Elem root =
            loadConfig("<key>sounds</key><dict>" + sounds + "</dict><key>groups</key><dict>" + groups + "</dict>");
        return GameSound::loadAll(plist::getElem(root, "sounds"), plist::getElem(root, "groups"));
    }

    static bool announced(GameSound* sound)
    {
        for (GameSound* s : gAnnounced)
            if (s == sound)
                return true;
        return false;
    }

    plist::Elem mConfig;
    static inline std::vector<GameSound*> gAnnounced;
};
}  // namespace zyr_test
