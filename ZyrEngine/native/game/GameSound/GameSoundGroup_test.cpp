/*
 * Checks the groups through their public calls and through the gain that a playing sound ends up
 * with. The fixture puts the view and the listener at the origin, so a sound's distance is the
 * length of its position until a test moves the view or changes the scale. Frames are stepped by
 * hand, which is what moves the listener, counts delays down and brings changed levels to the
 * sounds. Refusals are checked by their result and by the log line or failed check they leave.
 */
#include "game/GameSound/GameSoundGroup.h"

#include "game/GameSound/GameSoundTestFixture.h"
#include "testing/NumberedName.h"

#include <string>

namespace
{
class GameSoundGroupTest : public zyr_test::GameSoundTest
{
protected:
    // The listener follows the view only in a frame step, so one frame has to run before its
    // position can be relied on.
    void SetUp() override
    {
        GameSoundTest::SetUp();
        moveView(Vec2());
        frame();
        ASSERT_EQ(GameSoundGroup::getListener(), Vec2());
    }

    // A playing tone in `group` at `position`, after one frame.
    GameSound* playAt(GameSoundGroup* group, const Vec2& position)
    {
        // The caller owns the end of the sound and passes it to GameSound::remove when done.
        GameSound* sound = new GameSoundSingle("tone");
        GameSound::setGroup(sound, group);
        sound->setPosition(position);
        GameSound::play(sound);
        frame();
        return sound;
    }
};

TEST_F(GameSoundGroupTest, InvalidParametersAndTakenNamesMakeNoGroup)
{
    struct Case
    {
        const char* name;
        int32_t maxSounds;
        float maxDistance;
        float minVolume3d;
    };
    // One character too many: 31 is the longest name create accepts, as the group made further
    // down shows.
    const std::string longName(32, 'g');
    const Case invalid[] = {
        {nullptr, 4, 100, 0.5f}, {"", 4, 100, 0.5f},   {longName.c_str(), 4, 100, 0.5f},
        {"g", 0, 100, 0.5f},     {"g", -1, 100, 0.5f}, {"g", 4, 0, 0.5f},
        {"g", 4, -5, 0.5f},      {"g", 4, 100, -0.1f}, {"g", 4, 100, 1.1f},
    };
    for (const Case& c : invalid)
    {
        // Cleared for each case, so that the single expected line can only come from this call.
        mLog.clear();
        EXPECT_EQ(GameSoundGroup::create(c.name, c.maxSounds, c.maxDistance, 0, 0, c.minVolume3d), nullptr);
        EXPECT_EQ(zyr_test::countAtLevel(mLog, "[!!!ERROR!!!]", "Couldn't create Game Sound Group! Invalid params!\n"),
                  1);
    }
    EXPECT_EQ(GameSoundGroup::getNumGroups(), 0u);

    const std::string longest(31, 'g');
    EXPECT_NE(GameSoundGroup::create(longest.c_str(), 1, 1, 0, 0, 0.0f), nullptr);
    ASSERT_NE(GameSoundGroup::create("shots", 4, 100, 0, 0, 1.0f), nullptr);
    mLog.clear();
    EXPECT_EQ(GameSoundGroup::create("shots", 8, 200, 0, 0, 0.5f), nullptr);
    EXPECT_EQ(
        zyr_test::countAtLevel(mLog, "[!!!ERROR!!!]",
                               "Couldn't create Game Sound Group with name 'shots' because it's already exists!\n"),
        1);
    // The refused second create must leave the first group's limit of 4 alone.
    EXPECT_EQ(GameSoundGroup::find("shots")->getMaxSounds(), 4);
}

TEST_F(GameSoundGroupTest, ALimitAboveTheGlobalOneIsCappedAndTheSeventeenthGroupIsRefused)
{
    // This group counts towards the full list: together with the fifteen made below it gives 16.
    GameSoundGroup* big = GameSoundGroup::create("big", 40, 100, 0, 0, 0.5f);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->getMaxSounds(), 32);
    EXPECT_EQ(
        zyr_test::countAtLevel(mLog, "[?]", "Sound limit (40) for group 'big' is greater then global limit (32)!\n"),
        1);

    // Created out of order, kept sorted by name.
    for (int i = 14; i >= 0; --i)
        ASSERT_NE(GameSoundGroup::create(zyr_test::numberedName("g", 10 + i).c_str(), 1, 1, 0, 0, 0), nullptr);
    // Strictly rising names prove both the order and that no name is held twice.
    for (uint32_t i = 1; i < GameSoundGroup::getNumGroups(); ++i)
        EXPECT_LT(std::string(GameSoundGroup::getGroup(i - 1)->getName()), GameSoundGroup::getGroup(i)->getName());
    mLog.clear();
    EXPECT_EQ(GameSoundGroup::create("a17", 1, 1, 0, 0, 0), nullptr);
    EXPECT_EQ(
        zyr_test::countAtLevel(mLog, "[?]", "Couldn't create Game Sound Group with name 'a17'. Limit reached: '16'!\n"),
        1);
    EXPECT_EQ(GameSoundGroup::getNumGroups(), 16u);
    EXPECT_EQ(GameSoundGroup::find("a17"), nullptr);
    // "big" sorts first at index 0 and g10 follows at 1, which puts g17 at 8.
    EXPECT_EQ(GameSoundGroup::find("g17"), GameSoundGroup::getGroup(8));
    // A mere prefix of stored names must not match, although the binary search lands right beside
    // them.
    EXPECT_EQ(GameSoundGroup::find("g1"), nullptr);
    EXPECT_EQ(GameSoundGroup::find(nullptr), nullptr);
}

TEST_F(GameSoundGroupTest, APositionedMemberFallsLinearlyFromMinDistanceToMaxDistance)
{
    GameSoundGroup* group = GameSoundGroup::create("shots", 32, 1000, 0, 100, 0.3f);
    struct Case
    {
        Vec2 position;
        float factor;
    };
    // With a range of 100 to 1000, the third position is 550 away, halfway, and gives 0.3 + 0.7 *
    // 0.5 = 0.65. The second and fourth sit exactly on the two limits, and the last lies beyond
    // the reach, where the level stays at the minimum.
    const Case cases[] = {
        {{50, 0}, 1.0f}, {{0, 100}, 1.0f}, {{330, 440}, 0.65f}, {{1000, 0}, 0.3f}, {{1500, 0}, 0.3f},
    };
    for (const Case& c : cases)
    {
        GameSound* sound = playAt(group, c.position);
        EXPECT_NEAR(gain(sound), c.factor, 1e-5) << c.position.x << "," << c.position.y;
        EXPECT_NEAR(group->distanceFactor(c.position), c.factor, 1e-5);
        GameSound::remove(sound);
    }
    // The factor goes onto the sound's own volume; an unpositioned member plays at its volume.
    GameSound* quiet = new GameSoundSingle("tone");
    quiet->setVolume(0.5f);
    quiet->setPosition(Vec2(550, 0));
    GameSound::setGroup(quiet, group);  // applied at once
    // The sound's own 0.5 times the factor 0.65 for a distance of 550.
    EXPECT_NEAR(gain(quiet), 0.325f, 1e-5);
    GameSound* plain = new GameSoundSingle("tone");
    plain->setVolume(0.5f);
    GameSound::setGroup(plain, group);
    EXPECT_NEAR(gain(plain), 0.5f, 1e-5);
    GameSound::remove(quiet);
    GameSound::remove(plain);
    EXPECT_EQ(group->getNumSounds(), 0u);

    // Without a 3D range the level is full up to the max distance.
    GameSoundGroup* flat = GameSoundGroup::create("flat", 32, 100, 0, 100, 0.2f);
    // Equal minimum and maximum distances leave nothing to interpolate, so the level drops in one
    // step from full to the minimum volume past 100.
    EXPECT_FLOAT_EQ(flat->distanceFactor(Vec2(99, 0)), 1.0f);
    EXPECT_FLOAT_EQ(flat->distanceFactor(Vec2(101, 0)), 0.2f);
}

TEST_F(GameSoundGroupTest, TheWorldScaleWidensTheReachAndShortensTheDistances)
{
    GameSoundGroup* group = GameSoundGroup::create("shots", 32, 1000, 0, 100, 0.3f);
    const Vec2 far(1500, 0);
    EXPECT_FALSE(group->canAdd(&far));
    // Without a position the reach is not tested at all.
    EXPECT_TRUE(group->canAdd(nullptr));
    // Exactly 1000 away, since 600, 800 and 1000 form a right triangle; the edge still belongs to
    // the reach.
    const Vec2 edge(600, 800);
    EXPECT_TRUE(group->canAdd(&edge));

    // At half scale the reach of 1000 group units covers 2000 world units, so 1500 now fits and
    // 2001 just misses.
    GameSoundGroup::setScale(0.5f);
    EXPECT_TRUE(group->canAdd(&far));
    const Vec2 beyond(2001, 0);
    EXPECT_FALSE(group->canAdd(&beyond));
    GameSound* sound = playAt(group, Vec2(1100, 0));  // 550 group units
    EXPECT_NEAR(gain(sound), 0.65f, 1e-5);
    GameSound::remove(sound);

    // Captures the failed checks so they can be counted; both refused values must leave the scale
    // at 0.5.
    zyr_test::AssertCapture asserts;
    GameSoundGroup::setScale(0.0f);
    GameSoundGroup::setScale(-1.0f);
    EXPECT_EQ(asserts.countExpression("scale > 0"), 2);
    EXPECT_FLOAT_EQ(GameSoundGroup::getScale(), 0.5f);
}

TEST_F(GameSoundGroupTest, TheListenerFollowsTheViewAndAMoveAppliesEveryMembersLevelAgain)
{
    GameSoundGroup* group = GameSoundGroup::create("shots", 32, 1000, 0, 100, 0.3f);
    GameSound* sound = playAt(group, Vec2(600, 0));
    // 600 away is 500 into the 900 units of fading, which gives about 0.61.
    EXPECT_NEAR(gain(sound), 1.0f - 0.7f * 500.0f / 900.0f, 1e-5);

    moveView(Vec2(0.3f, 0));  // a squared move of 0.09: not enough
    frame();
    EXPECT_EQ(GameSoundGroup::getListener(), Vec2());

    // The listener is now 100 from the sound, just within the minimum distance. The sound is not
    // touched by the test, so its new level can only come from the frame step.
    moveView(Vec2(500, 0));
    frame();
    EXPECT_EQ(GameSoundGroup::getListener(), Vec2(500, 0));
    EXPECT_FLOAT_EQ(gain(sound), 1.0f);

    // The view's offset counts too, and the scale divides the sum.
    Render::get()->getView2D()->setOffset(Vec2(100, 0));
    // The listener becomes (500 + 100) / 2 = 300. The sound is then 300 world units away, or 600
    // group units at scale 2.
    GameSoundGroup::setScale(2.0f);
    frame();
    EXPECT_EQ(GameSoundGroup::getListener(), Vec2(300, 0));
    EXPECT_NEAR(gain(sound), 0.3f + 0.7f * (1.0f - (600.0f - 100.0f) / 900.0f), 1e-5);
    GameSound::remove(sound);
}

TEST_F(GameSoundGroupTest, TheDelayAndTheLimitRefuseNewSounds)
{
    GameSoundGroup* group = GameSoundGroup::create("clicks", 2, 1000, 0.1f, 0, 0.3f);
    EXPECT_TRUE(group->canAdd(nullptr));
    GameSound* first = new GameSoundSingle("tone");
    GameSound::setGroup(first, group);
    EXPECT_FALSE(group->canAdd(nullptr));  // within the delay
    // Five frames of 0.02 seconds use up the delay of 0.1.
    for (int i = 0; i < 5; ++i)
        frame(0.02f);
    EXPECT_TRUE(group->canAdd(nullptr));
    GameSound* second = new GameSoundSingle("tone");
    GameSound::setGroup(second, group);
    // Six frames outlast the delay that the second sound restarted, so the refusal below comes
    // from the limit alone.
    for (int i = 0; i < 6; ++i)
        frame(0.02f);
    EXPECT_FALSE(group->canAdd(nullptr));  // full
    // A sound leaves its group when destroyed, or when given another one.
    second->release();
    EXPECT_TRUE(group->canAdd(nullptr));
    GameSoundGroup* other = GameSoundGroup::create("other", 2, 1000, 0, 0, 0.3f);
    // A sound belongs to one group at a time: joining the other one must also free its place here.
    GameSound::setGroup(first, other);
    EXPECT_EQ(group->getNumSounds(), 0u);
    EXPECT_EQ(other->getNumSounds(), 1u);

    // The groups go first while a member is still alive, so its back pointer has to be cleared for
    // the later release.
    GameSoundGroup::removeAll();
    EXPECT_EQ(first->getGroup(), nullptr);
    first->release();
}

TEST_F(GameSoundGroupTest, AFullGroupTakesNoThirtyThirdSound)
{
    GameSoundGroup* group = GameSoundGroup::create("many", 32, 1000, 0, 0, 0.3f);
    std::vector<GameSound*> sounds;
    // setGroup is called without asking canAdd, so it is the array's capacity in addSound that
    // turns the last sound away.
    for (int i = 0; i < 33; ++i)
    {
        sounds.push_back(new GameSoundSequence(nullptr, 0));
        GameSound::setGroup(sounds.back(), group);
    }
    EXPECT_EQ(group->getNumSounds(), 32u);
    // A refused sound must not point to the group, as it never became a member.
    EXPECT_EQ(sounds.back()->getGroup(), nullptr);
    EXPECT_EQ(
        zyr_test::countAtLevel(mLog, "[?]", "Couldn't add sound to Game Sound Group 'many'. Limit reached: '32'!\n"),
        1);
    for (GameSound* sound : sounds)
        sound->release();
    EXPECT_EQ(group->getNumSounds(), 0u);
}

TEST_F(GameSoundGroupTest, AddingAMemberTwiceOrRemovingAStrangerIsReported)
{
    GameSoundGroup* group = GameSoundGroup::create("g", 4, 1000, 0.5f, 0, 0.3f);
    GameSound* sound = new GameSoundSequence(nullptr, 0);
    zyr_test::AssertCapture asserts;
    // addSound is called directly and does not set the sound's own group pointer, so the test also
    // has to take the sound out by hand.
    EXPECT_TRUE(group->addSound(sound));
    EXPECT_FLOAT_EQ(group->getDelayCountdown(), 0.5f);
    EXPECT_FALSE(group->addSound(sound));
    EXPECT_EQ(asserts.countExpression("mSounds.find(sound) < 0"), 1);
    EXPECT_EQ(group->getNumSounds(), 1u);
    group->removeSound(sound);
    // The second removal finds no member; it is reported and changes nothing.
    group->removeSound(sound);
    EXPECT_EQ(asserts.countExpression("mSounds.find(sound) >= 0"), 1);
    EXPECT_EQ(group->getNumSounds(), 0u);
    sound->release();
}

TEST_F(GameSoundGroupTest, TheConfigurationMakesGroupsWithItsDefaultsAndSkipsRefusedOnes)
{
    // The empty dictionary takes each default, "shots" sets every key, and "zero" has a sound
    // limit that create refuses.
    plist::Elem root = loadConfig(
        "<key>plain</key><dict/>"
        "<key>shots</key><dict><key>max_sounds</key><integer>6</integer><key>max_dist</key><integer>700</integer>"
        "<key>delayMs</key><integer>250</integer><key>min_dist_3d</key><integer>50</integer>"
        "<key>min_volume_3d</key><integer>45</integer></dict>"
        "<key>zero</key><dict><key>max_sounds</key><integer>0</integer></dict>");
    // The result stays true although one item is refused; it tells only that a dictionary was
    // given.
    EXPECT_TRUE(GameSoundGroup::loadAll(root));
    ASSERT_EQ(GameSoundGroup::getNumGroups(), 2u);
    const GameSoundGroup* plain = GameSoundGroup::find("plain");
    EXPECT_EQ(plain->getMaxSounds(), 32);
    EXPECT_FLOAT_EQ(plain->getMaxDistance(), 1000);
    EXPECT_FLOAT_EQ(plain->getDelay(), 0);
    EXPECT_FLOAT_EQ(plain->getMinDistance3d(), 0);
    EXPECT_FLOAT_EQ(plain->getMinVolume3d(), 0.3f);
    const GameSoundGroup* shots = GameSoundGroup::find("shots");
    EXPECT_EQ(shots->getMaxSounds(), 6);
    EXPECT_FLOAT_EQ(shots->getMaxDistance(), 700);
    EXPECT_FLOAT_EQ(shots->getDelay(), 0.25f);
    EXPECT_FLOAT_EQ(shots->getMinDistance3d(), 50);
    EXPECT_FLOAT_EQ(shots->getMinVolume3d(), 0.45f);
    EXPECT_EQ(zyr_test::countAtLevel(mLog, "[!!!ERROR!!!]", "Couldn't load group info with name 'zero' from plist!\n"),
              1);

    // An empty element is no dictionary, and neither is a plain number.
    EXPECT_FALSE(GameSoundGroup::loadAll(plist::Elem()));
    EXPECT_FALSE(GameSoundGroup::loadAll(plist::getElem(root, "shots.max_sounds")));
}
}  // namespace
