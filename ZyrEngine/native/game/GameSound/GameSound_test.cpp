/*
 * Checks the life of a game sound: states, the active list, effects, and the single and sequence
 * kinds on real sources. ProbeSound stands at the bottom of the chain and records what the base
 * class hands down, so list rules can be tested without audio. Static calls such as play, pause
 * and stop change the state at once, while the frame step runs updates, applies volume and speed,
 * drops ended sounds and announces them. Most checks therefore sit on either side of a frame()
 * call. References decide when a sound dies, and gDestroyed shows the moment.
 */
#include "game/GameSound/GameSound.h"

#include "game/GameSound/GameSoundTestFixture.h"

#include <vector>

namespace
{
using zyr_test::FadeAffector;

// Counts ProbeSound destructions. It is global, so SetUp sets it back to zero; otherwise the exact
// counts below would include probes from an earlier test.
int gDestroyed = 0;

// A game sound without a source: records what reaches the sound layer.
class ProbeSound : public GameSound
{
public:
    float getDuration() const override { return 0.5f; }

    std::vector<int32_t> states;
    // -1 means nothing was applied yet; no test here sets a negative volume or speed, so the two
    // cases can't be confused.
    float appliedVolume = -1.0f;
    float appliedSpeed = -1.0f;

protected:
    // Protected, so a test can't delete a probe directly: it goes through release() or
    // GameSound::remove().
    ~ProbeSound() override { ++gDestroyed; }
    void onStateChanged(int32_t state) override { states.push_back(state); }
    void applyVolume(float volume) override { appliedVolume = volume; }
    void applySpeed(float speed) override { appliedSpeed = speed; }
};

class GameSoundListTest : public zyr_test::GameSoundTest
{
protected:
    void SetUp() override
    {
        GameSoundTest::SetUp();
        gDestroyed = 0;
    }

    // Compares addresses without touching the sound, walking the first getNumActive() entries.
    static bool inList(GameSound* sound)
    {
        for (uint32_t i = 0; i < GameSound::getNumActive(); ++i)
            if (GameSound::getActive(i) == sound)
                return true;
        return false;
    }
};

// Follows one sound from its initial state to its destruction. A call that asks for the state the
// sound already has returns false and must leave the list, the count and the recorded states
// alone.
TEST_F(GameSoundListTest, PlayingJoinsTheListOnceAndTheSameStateIsRefused)
{
    auto* sound = new ProbeSound;
    EXPECT_EQ(sound->getState(), GameSound::sInitial);
    EXPECT_TRUE(GameSound::play(sound));
    EXPECT_FALSE(GameSound::play(sound));
    EXPECT_TRUE(sound->test(GameSound::fInActiveList));
    // One reference from new and one from the list. The refused second play added none.
    EXPECT_EQ(sound->getRefCount(), 2);

    EXPECT_TRUE(GameSound::pause(sound, true));
    EXPECT_FALSE(GameSound::pause(sound, true));
    EXPECT_TRUE(GameSound::pause(sound, false));
    EXPECT_EQ(sound->getRefCount(), 2);
    EXPECT_EQ(GameSound::getNumActive(), 1u);
    // Playing, paused, playing: three entries for five calls, as the two refused ones never reach
    // onStateChanged.
    EXPECT_EQ(sound->states, (std::vector<int32_t>{1, 2, 1}));

    // A paused sound stays in the list through frames.
    GameSound::pause(sound, true);
    frame();
    EXPECT_TRUE(inList(sound));
    EXPECT_TRUE(gAnnounced.empty());

    EXPECT_TRUE(GameSound::stop(sound));
    EXPECT_FALSE(GameSound::stop(sound));
    EXPECT_EQ(sound->states.back(), GameSound::sStopped);
    EXPECT_TRUE(inList(sound));  // until the next frame step
    // The frame step drops the list's reference, taking the count from 2 to 1, and announces the
    // sound. The test still holds it, so it outlives the step.
    frame();
    EXPECT_FALSE(inList(sound));
    EXPECT_FALSE(sound->test(GameSound::fInActiveList));
    EXPECT_EQ(gAnnounced, (std::vector<GameSound*>{sound}));
    EXPECT_EQ(sound->getRefCount(), 1);
    EXPECT_EQ(gDestroyed, 0);
    sound->release();
    EXPECT_EQ(gDestroyed, 1);
}

// Here the list holds the last reference. The stop by itself destroys nothing, so a caller may
// still use the pointer until the next frame step.
TEST_F(GameSoundListTest, ASoundNobodyHoldsGoesAtTheFrameStepAfterItsStop)
{
    auto* sound = new ProbeSound;
    GameSound::play(sound);
    sound->release();  // the list keeps it
    frame();
    EXPECT_EQ(gDestroyed, 0);
    GameSound::stop(sound);
    EXPECT_EQ(gDestroyed, 0);
    frame();
    EXPECT_EQ(gDestroyed, 1);
    EXPECT_EQ(gAnnounced.size(), 1u);
    EXPECT_EQ(GameSound::getNumActive(), 0u);
}

// Fills the list to kMaxActive. A refused play must leave the extra sound as new: initial state,
// one reference, no flag and no state callback, so that it can be tried again later.
TEST_F(GameSoundListTest, AFullListRefusesAPlayAndChangesNothing)
{
    std::vector<ProbeSound*> sounds;
    for (uint32_t i = 0; i < GameSound::kMaxActive; ++i)
    {
        sounds.push_back(new ProbeSound);
        ASSERT_TRUE(GameSound::play(sounds.back()));
    }
    auto* extra = new ProbeSound;
    EXPECT_FALSE(GameSound::play(extra));
    EXPECT_EQ(extra->getState(), GameSound::sInitial);
    EXPECT_TRUE(extra->states.empty());
    EXPECT_EQ(extra->getRefCount(), 1);
    EXPECT_FALSE(extra->test(GameSound::fInActiveList));
    // A member's pause and resume need no room.
    EXPECT_TRUE(GameSound::pause(sounds[0], true));
    // play() on a paused member resumes it in the place it already has, which is why a full list
    // doesn't refuse it.
    EXPECT_TRUE(GameSound::play(sounds[0]));

    // A stopped sound keeps its place until the frame step, so the frame has to come before the
    // extra sound can be played.
    GameSound::stop(sounds[5]);
    frame();
    EXPECT_TRUE(GameSound::play(extra));
    extra->release();
    for (ProbeSound* sound : sounds)
        sound->release();
    GameSound::removeAll();
    // All kMaxActive sounds and the extra one are gone. sounds[5] dies at its release, having left
    // the list in the frame above; the others die in removeAll, which drops the last references.
    EXPECT_EQ(gDestroyed, int(GameSound::kMaxActive) + 1);
}

// removeAll needs no frame step: the list is empty on return. The released sound dies there, the
// held one is left stopped with its creator's reference, and a later frame has nothing to
// announce.
TEST_F(GameSoundListTest, RemoveAllStopsEveryMemberAndKeepsTheHeldOnesWithoutAnnouncing)
{
    auto* held = new ProbeSound;
    auto* loose = new ProbeSound;
    GameSound::play(held);
    GameSound::play(loose);
    loose->release();

    GameSound::removeAll();
    EXPECT_EQ(GameSound::getNumActive(), 0u);
    EXPECT_EQ(gDestroyed, 1);  // the loose one
    EXPECT_EQ(held->getState(), GameSound::sStopped);
    EXPECT_FALSE(held->test(GameSound::fInActiveList));
    EXPECT_EQ(held->getRefCount(), 1);
    frame();
    EXPECT_TRUE(gAnnounced.empty());

    // The owner's remove destroys it at once, whatever the count.
    held->addRef();
    // The count is 2 here, yet the sound is destroyed. Pointers kept elsewhere are dangling after
    // remove(), unlike after release().
    GameSound::remove(held);
    EXPECT_EQ(gDestroyed, 2);
    // A null sound is accepted and ignored.
    GameSound::remove(nullptr);
}

// remove() on a playing sound frees its list place in the call itself, without waiting for a frame
// and without an announcement. The other member must still be found in the list.
TEST_F(GameSoundListTest, RemoveDestroysAPlayingSoundAndTakesItOutOfTheList)
{
    auto* first = new ProbeSound;
    auto* second = new ProbeSound;
    GameSound::play(first);
    GameSound::play(second);
    GameSound::remove(first);
    EXPECT_EQ(gDestroyed, 1);
    EXPECT_EQ(GameSound::getNumActive(), 1u);
    EXPECT_TRUE(inList(second));
    frame();
    EXPECT_TRUE(gAnnounced.empty());
    second->release();
}

// Event 90 handlers that dispose of the announced sound or play it again.
GameSound* gReplayed = nullptr;
// Runs inside the frame step, which still uses the sound after the callback returns. The second
// check proves that remove() is put off until then instead of freeing the object under the step.
void removeAnnounced(unsigned char, void* data)
{
    GameSound* sound = static_cast<GameSound*>(data);
    EXPECT_EQ(gDestroyed, 0);
    GameSound::remove(sound);
    EXPECT_EQ(gDestroyed, 0);  // not while the step still holds it
}
// Puts the sound back into the list from within its own end announcement and keeps the pointer for
// the test to compare.
void replayAnnounced(unsigned char, void* data)
{
    gReplayed = static_cast<GameSound*>(data);
    GameSound::play(gReplayed);
}

// With two references left besides the list's, dropping just one would not destroy the sound. The
// count of 1 after the frame shows that the delayed remove() still ignores the reference count.
TEST_F(GameSoundListTest, ARemoveOfTheAnnouncedSoundTakesEffectWhenTheHandlerReturns)
{
    event::regCallback(EVENT_GAME_SOUND_FINISHED, removeAnnounced);
    auto* sound = new ProbeSound;
    sound->addRef();  // an owner's reference besides the creator's
    GameSound::play(sound);
    GameSound::stop(sound);
    frame();
    EXPECT_EQ(gDestroyed, 1);
    EXPECT_EQ(GameSound::getNumActive(), 0u);
    // The handler stays registered beyond this test unless taken out, and it would then remove
    // sounds announced in later tests.
    event::unregCallback(EVENT_GAME_SOUND_FINISHED, removeAnnounced);
}

// The creator's reference is given up before the stop, so the replay inside the handler is what
// saves the sound. It ends with one reference, the one the list took again.
TEST_F(GameSoundListTest, AHandlerThatPlaysTheAnnouncedSoundAgainKeepsItAlive)
{
    event::regCallback(EVENT_GAME_SOUND_FINISHED, replayAnnounced);
    auto* sound = new ProbeSound;
    GameSound::play(sound);
    sound->release();
    GameSound::stop(sound);
    frame();
    EXPECT_EQ(gReplayed, sound);
    EXPECT_EQ(gDestroyed, 0);
    EXPECT_TRUE(inList(sound));
    EXPECT_EQ(sound->getRefCount(), 1);
    event::unregCallback(EVENT_GAME_SOUND_FINISHED, replayAnnounced);
    GameSound::removeAll();
    EXPECT_EQ(gDestroyed, 1);
}

// Setters store a value, report whether it changed and raise a flag; the sound layer is reached in
// the next frame step of a played sound. Setting the same value again returns false.
TEST_F(GameSoundListTest, VolumeAndSpeedReachTheSoundLayerAtTheNextStep)
{
    auto* sound = new ProbeSound;
    EXPECT_TRUE(sound->setVolume(0.4f));
    EXPECT_FALSE(sound->setVolume(0.4f));
    EXPECT_TRUE(sound->setSpeed(1.5f));
    EXPECT_TRUE(sound->setLoop(true));
    EXPECT_FALSE(sound->setLoop(true));
    EXPECT_TRUE(sound->setPosition(Vec2()));  // the first position counts as a change
    EXPECT_FALSE(sound->setPosition(Vec2()));
    EXPECT_TRUE(sound->test(GameSound::fPositioned));
    EXPECT_EQ(sound->appliedVolume, -1.0f);
    GameSound::play(sound);
    frame();
    EXPECT_FLOAT_EQ(sound->appliedVolume, 0.4f);
    EXPECT_FLOAT_EQ(sound->appliedSpeed, 1.5f);
    // The step clears both flags once the values are handed down, so unchanged values aren't
    // applied again.
    EXPECT_FALSE(sound->test(GameSound::fApplyVolume));
    EXPECT_FALSE(sound->test(GameSound::fApplySpeed));
    sound->release();
}

// A fifth effect and a null one are refused. Accepted effects gain a reference from the sound,
// giving 2, while the refused fade keeps just its creator's.
TEST_F(GameSoundListTest, AtMostFourEffectsAndAPausedSoundsEffectsWait)
{
    auto* sound = new ProbeSound;
    FadeAffector* fades[5];
    for (FadeAffector*& fade : fades)
        fade = new FadeAffector(1.0f, 1.0f, 0.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(GameSound::addAffector(sound, fades[i]));
    EXPECT_FALSE(GameSound::addAffector(sound, fades[4]));
    EXPECT_FALSE(GameSound::addAffector(sound, nullptr));
    EXPECT_EQ(fades[0]->getRefCount(), 2);
    EXPECT_EQ(fades[4]->getRefCount(), 1);

    GameSound::play(sound);
    frame(0.02f);
    EXPECT_FLOAT_EQ(fades[0]->getTime(), 0.02f);
    // The fade gives 1 + (0 - 1) * 0.02 / 1 = 0.98. It arrives in the same frame, so effects must
    // run before the volume is applied.
    EXPECT_NEAR(sound->appliedVolume, 0.98f, 1e-5);
    GameSound::pause(sound, true);
    frame(0.02f);
    frame(0.02f);
    EXPECT_FLOAT_EQ(fades[0]->getTime(), 0.02f);
    GameSound::play(sound);
    frame(0.02f);
    // Two running frames of 0.02 make 0.04; the two paused frames in between added nothing.
    EXPECT_FLOAT_EQ(fades[0]->getTime(), 0.04f);

    for (FadeAffector* fade : fades)
        fade->release();
    sound->release();
    GameSound::removeAll();
    EXPECT_EQ(gDestroyed, 1);
}

// Three sounds separate the conditions: faded has the flag and two effects, bare has the flag but
// no effects, and unflagged has an effect but no flag. Only the first may end by itself.
TEST_F(GameSoundListTest, UnderTheEndFlagASoundEndsInTheStepItsLastEffectFinishes)
{
    auto* faded = new ProbeSound;
    auto* bare = new ProbeSound;
    auto* unflagged = new ProbeSound;
    FadeAffector* shortFade = new FadeAffector(0.04f, 1.0f, 0.0f);
    FadeAffector* longFade = new FadeAffector(0.08f, 1.0f, 0.5f);
    GameSound::addAffector(faded, shortFade);
    GameSound::addAffector(faded, longFade);
    // A fade keeps its own elapsed time, so sharing one between two sounds would advance it twice
    // per frame. The clone starts again at zero.
    GameSound::Affector* copy = shortFade->clone();
    GameSound::addAffector(unflagged, copy);
    copy->release();
    shortFade->release();
    longFade->release();
    GameSound::setEndWithAffectors(faded, true);
    GameSound::setEndWithAffectors(bare, true);
    for (ProbeSound* sound : {faded, bare, unflagged})
    {
        GameSound::play(sound);
        sound->release();
    }

    frame(0.02f);
    frame(0.02f);  // the short fade is over; the long one goes on
    EXPECT_EQ(faded->getNumAffectors(), 1u);
    EXPECT_EQ(unflagged->getNumAffectors(), 0u);
    EXPECT_TRUE(gAnnounced.empty());
    frame(0.02f);
    EXPECT_TRUE(gAnnounced.empty());
    // Fourth frame: 4 * 0.02 reaches the long fade's 0.08. The sound ends and is announced in this
    // very step, and as the list held its last reference it is destroyed too.
    frame(0.02f);
    EXPECT_EQ(gAnnounced, (std::vector<GameSound*>{faded}));
    EXPECT_EQ(gDestroyed, 1);
    for (int i = 0; i < 5; ++i)
        frame(0.02f);
    EXPECT_EQ(GameSound::getNumActive(), 2u);  // neither ends by that rule
    // A finished fade leaves exactly its target value behind, here 0, and a silent sound goes on
    // playing.
    EXPECT_FLOAT_EQ(unflagged->appliedVolume, 0.0f);
}

// --- single sounds and sequences on real sources ---

TEST_F(GameSoundListTest, ASingleSoundEndsWhenItsSourceFinishes)
{
    auto* sound = new GameSoundSingle("click");
    ASSERT_NE(sourceOf(sound), nullptr);
    // 882 samples at 44100 per second last 0.02 s.
    EXPECT_NEAR(sound->getDuration(), 0.02f, 1e-4);
    GameSound::play(sound);
    // Checked before any frame: play() starts the source directly through onStateChanged.
    EXPECT_EQ(sourceOf(sound)->getState(), SoundSource::ssPlaying);
    ASSERT_TRUE(framesUntil([&] { return !gAnnounced.empty(); }));
    EXPECT_EQ(gAnnounced, (std::vector<GameSound*>{sound}));
    EXPECT_EQ(sound->getState(), GameSound::sStopped);
    sound->release();
    // The sound held the last use of its source, so its destruction leaves the manager with none.
    EXPECT_EQ(SoundManager::get()->getNumSources(), 0u);
}

// No file has this name, so there is no source. play() still succeeds and the sound ends through
// the normal path, which spares callers a special case for missing files.
TEST_F(GameSoundListTest, ASingleSoundWithoutASourceEndsAtItsFirstUpdate)
{
    auto* sound = new GameSoundSingle("missing");
    EXPECT_EQ(sourceOf(sound), nullptr);
    EXPECT_EQ(sound->getDuration(), 0.0f);
    EXPECT_TRUE(GameSound::play(sound));
    sound->release();
    frame();
    EXPECT_EQ(gAnnounced.size(), 1u);
    EXPECT_EQ(GameSound::getNumActive(), 0u);
}

// Looping, pause and stop reach the source at once, whereas volume and speed wait for a frame. The
// speed of 3 comes out as a pitch of 2, the source's upper limit.
TEST_F(GameSoundListTest, ASingleSoundsSettingsReachItsSource)
{
    auto* sound = new GameSoundSingle("tone");
    sound->setVolume(0.25f);
    sound->setSpeed(3.0f);  // the source clamps
    sound->setLoop(true);
    EXPECT_TRUE(sourceOf(sound)->isLooping());
    GameSound::play(sound);
    frame();
    EXPECT_FLOAT_EQ(gain(sound), 0.25f);
    EXPECT_FLOAT_EQ(pitch(sound), 2.0f);
    GameSound::pause(sound, true);
    EXPECT_EQ(sourceOf(sound)->getState(), SoundSource::ssPaused);
    GameSound::stop(sound);
    EXPECT_EQ(sourceOf(sound)->getState(), SoundSource::ssStopped);
    sound->release();
}

TEST_F(GameSoundListTest, ASequencePlaysItsChildrenInOrderAndEndsAfterTheLast)
{
    GameSound* children[] = {new GameSoundSingle("click"), new GameSoundSingle("tock"), new GameSoundSingle("click")};
    auto* sequence = new GameSoundSequence(children, 3);
    for (GameSound* child : children)
    {
        // One reference from new and one from the sequence. After the release the sequence alone
        // keeps the child alive.
        EXPECT_EQ(child->getRefCount(), 2);
        child->release();
    }
    EXPECT_NEAR(sequence->getDuration(), 0.06f, 1e-4);
    sequence->setVolume(0.5f);
    EXPECT_FLOAT_EQ(children[2]->getVolume(), 0.5f);

    GameSound::play(sequence);
    EXPECT_EQ(children[0]->getState(), GameSound::sPlaying);
    EXPECT_EQ(children[1]->getState(), GameSound::sInitial);
    std::vector<int32_t> order;
    ASSERT_TRUE(framesUntil([&] {
        const int32_t at = sequence->getCurrentIndex();
        if (order.empty() || order.back() != at)
            order.push_back(at);
        return announced(sequence);
    }));
    // The index is sampled after each frame and noted when it changes. The last 0 is the rewind at
    // the end, which happens by the time the sequence is announced.
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 0}));
    EXPECT_EQ(sequence->getState(), GameSound::sStopped);
    for (GameSound* child : children)
        EXPECT_TRUE(announced(child));
    sequence->release();
    EXPECT_EQ(SoundManager::get()->getNumSources(), 0u);
}

TEST_F(GameSoundListTest, ALoopingSequenceStartsAgainWithItsFirstChild)
{
    GameSound* children[] = {new GameSoundSingle("click"), new GameSoundSingle("tock")};
    auto* sequence = new GameSoundSequence(children, 2);
    for (GameSound* child : children)
        child->release();
    sequence->setLoop(true);
    GameSound::play(sequence);
    // Index 1 has to be seen first: the sequence starts at 0, so waiting for 0 alone would succeed
    // without any loop.
    ASSERT_TRUE(framesUntil([&] { return sequence->getCurrentIndex() == 1; }));
    ASSERT_TRUE(framesUntil([&] { return sequence->getCurrentIndex() == 0; }));
    EXPECT_EQ(children[0]->getState(), GameSound::sPlaying);
    EXPECT_FALSE(announced(sequence));

    // Pausing pauses the current child; stopping stops it and rewinds.
    GameSound::pause(sequence, true);
    EXPECT_EQ(children[0]->getState(), GameSound::sPaused);
    GameSound::stop(sequence);
    EXPECT_EQ(children[0]->getState(), GameSound::sStopped);
    frame();
    EXPECT_TRUE(announced(sequence));
    sequence->release();
}

// The null array is never read, as the count is 0. The sequence can be played, but it has no child
// to wait for and ends in the first frame.
TEST_F(GameSoundListTest, AChildlessSequenceEndsAtItsFirstUpdate)
{
    auto* sequence = new GameSoundSequence(nullptr, 0);
    GameSound::play(sequence);
    sequence->release();
    frame();
    EXPECT_EQ(gAnnounced.size(), 1u);
}
}  // namespace
