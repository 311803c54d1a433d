// The golden record of the scripted battle: the sample scripts' attack
// (data/scripts/battle/Attack.lua) on the loopback server's attack base,
// played on a fixed sequence of frame times with the scripts' fixed seed
// (scripts/init.lua), records a replay stream that is the same byte for
// byte in every run and equal to the committed reference.
//
// A change that alters the battle on purpose (a new battle logic, another
// order of the scripted battle) regenerates the reference: run this test
// with QOR_REGENERATE_ATTACK_GOLDEN=1 in the environment, which writes the
// stream over testdata/scripted_battle.attack_log, and look at the
// difference before committing it.
#include "gameAPI/logic/attack/testing/AttackScriptFixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
using gameAPI::AttackInfo;
using gameAPI::StarBase;
using namespace qor_test;

const std::string kReference = std::string(QOR_ATTACK_TESTDATA) + "/scripted_battle.attack_log";

// The first frame takes a whole second, so that the base's one-second queue
// starts its steps with the battle; then frames of mixed lengths, a second
// each round.
constexpr float kFirstFrame = 1.0f;
constexpr float kFrameTimes[] = {0.016f, 0.017f, 0.05f, 0.2f, 0.3f, 0.417f};
constexpr int32_t kMaxFrames = 2000;

class AttackGoldenTest : public AttackScriptFixture
{
protected:
    // One scripted battle from the search to its trailer; its stream, or
    // "" after a failure reported here.
    std::string playScriptedBattle()
    {
        gameAPI::AttackInfo::clearRememberedStarPort();
        StarBase* base = searchAttack();
        EXPECT_NE(base, nullptr);
        if (!base)
            return "";
        AttackInfo& info = base->getAttackInfo();
        // While the server's answers are waited for, the battle's queues
        // stand still and keep no time, so that the battle starts on their
        // first step whatever the wait took.
        setBattleQueueSpeed(0);
        const bool started = enterBattle(info);
        setBattleQueueSpeed(1);
        EXPECT_TRUE(started);
        if (!started)
            return "";
        frame(kFirstFrame);
        for (int32_t i = 0; i < kMaxFrames && info.inBattle(); ++i)
            frame(kFrameTimes[i % std::size(kFrameTimes)]);
        EXPECT_FALSE(info.inBattle());
        const gameAPI::AttackLog& log = info.getAttackLog();
        std::string stream(reinterpret_cast<const char*>(log.getData()), log.getDataSize());
        // The finish is answered before the next battle.
        EXPECT_TRUE(pumpUntil([&] { return info.getStatus() == AttackInfo::sFinished; }));
        return stream;
    }

    static void setBattleQueueSpeed(float speed)
    {
        vary::setQueueSpeed(game_queues::kGameAPI, speed);
        vary::setQueueSpeed(game_queues::kAttackLog, speed);
    }
    void frame(float dt)
    {
        app::update(dt);
        mClock.advanceSeconds(dt);
    }
};

TEST_F(AttackGoldenTest, TheScriptedBattleRecordsTheSameStreamAsTheReference)
{
    const std::string first = playScriptedBattle();
    ASSERT_FALSE(first.empty());
    const std::string second = playScriptedBattle();
    EXPECT_EQ(first.size(), second.size());
    EXPECT_TRUE(first == second) << "two runs of the scripted battle recorded different streams";
    // The battle's orders are all in it: its journal ends with the finish.
    EXPECT_NE(scriptJournal().find("attack finish: true"), std::string::npos);

    if (const char* regenerate = std::getenv("QOR_REGENERATE_ATTACK_GOLDEN"); regenerate && *regenerate == '1')
    {
        const std::string temporary = kReference + ".tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(first.data(), std::streamsize(first.size()));
            ASSERT_TRUE(out.good());
        }
        ASSERT_EQ(std::rename(temporary.c_str(), kReference.c_str()), 0);
        GTEST_SKIP() << "the reference was written anew: " << kReference;
    }
    std::ifstream in(kReference, std::ios::binary);
    ASSERT_TRUE(in.good()) << "no reference at " << kReference;
    const std::string reference((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(first.size(), reference.size());
    EXPECT_TRUE(first == reference) << "the scripted battle's stream differs from " << kReference;
}
}  // namespace
