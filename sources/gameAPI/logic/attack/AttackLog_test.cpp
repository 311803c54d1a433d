// The replay stream: the recorder's bytes and sends, the player's clock and
// version rules, and the round trip of every code through both.
#include "gameAPI/logic/attack/AttackLog.h"

#include "gameAPI/logic/attack/testing/RecordingListener.h"
#include "gameAPI/profile/GameAPITestFixture.h"
#include "tools/Tools.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using gameAPI::AttackLog;
using gameAPI::StarBase;
using namespace gameAPI::attack_log;
using qor_test::RecordingListener;
namespace channel = gameAPI::protocol;

using Bytes = std::vector<uint8_t>;

// The "data" of every "attack_log" action posted, in order.
std::vector<Bytes> gAttackLogs;
// Stands in the request path as the channel's hook: it copies the first argument of each
// "attack_log" action into gAttackLogs, then hands the request on so the fixture still records it.
GSProtocol::Handle recordAttackLogs(const char* path, const gs_protocol::KeyValues& keys, GSProtocol::Queue* queue)
{
    for (const gs_protocol::KeyValue& pair : keys.pairs())
    {
        // The key is tested before parsing, so only values under "action" are read as a
        // StarBaseUserAction. The name is compared last, as it is filled in only by a successful
        // parse.
        game_logic::user_actions::StarBaseUserAction action;
        if (pair.key() != "action" || !action.ParseFromString(pair.value()) || action.name() != "attack_log")
            continue;
        const std::string& raw = action.args(0).raw_value();
        // The payload is binary and holds zero bytes, so it is copied by range; a C string would
        // stop at the first time item, whose code is 0.
        gAttackLogs.emplace_back(raw.begin(), raw.end());
    }
    return qor_test::recordPost(path, keys, queue);
}

// A stream written by hand: the header, then items.
struct Stream
{
    Bytes bytes;
    // Writes the five header bytes, one for the version and four for the time. The version decides
    // how the player reads the time: 70 is the remaining time in version 18 and the elapsed time
    // in version 17.
    Stream(uint8_t version, float header) { u8(version).f32(header); }
    Stream& u8(uint32_t v)
    {
        bytes.push_back(uint8_t(v));
        return *this;
    }
    // Low byte first, as the stream's fields are little-endian: 500 is 0x01F4 and becomes F4 01.
    // Bits above the sixteenth are lost in the cast inside u8.
    Stream& u16(uint32_t v) { return u8(v & 0xff).u8(v >> 8); }
    Stream& f32(float v)
    {
        // Copies the float in the host's byte order, which matches the stream's layout on a
        // little-endian host.
        uint8_t raw[4];
        memcpy(raw, &v, 4);
        bytes.insert(bytes.end(), raw, raw + 4);
        return *this;
    }
};

// Gives each test an empty gAttackLogs, the queue whose speed the player changes, and a channel in
// attack mode, the mode in which sendAttackLog posts anything. The helpers then drive the recorder
// and the player through their public calls alone.
class AttackLogTest : public qor_test::GameAPITest
{
protected:
    void SetUp() override
    {
        GameAPITest::SetUp();
        vary::QueueParams params;
        params.capacity = 1;
        params.minStep = 0.0f;
        params.maxStep = 1.0f;
        params.name = "GAME_ATTACK_LOG_QUEUE";
        ASSERT_TRUE(vary::createQueue(game_queues::kAttackLog, params));
        // gAttackLogs is a global and outlives a test, so without this the counts of posted logs
        // would include those of earlier tests.
        gAttackLogs.clear();
        channel::start(StarBase::modeAttack, false, "proto_gs_api/star_base/attack/apply_actions", 60000, 1);
        channel::setRequestHook(recordAttackLogs);
    }
    void TearDown() override
    {
        vary::destroyQueue(game_queues::kAttackLog);
        GameAPITest::TearDown();
    }

    // Returns a copy, so a test can keep the bytes of one moment and compare them after the log
    // has grown.
    static Bytes bytesOf(const AttackLog& log) { return Bytes(log.getData(), log.getData() + log.getDataSize()); }

    // A recorder of a 90 s battle, started.
    static void startRecorder(AttackLog& log, int32_t seconds = 90)
    {
        // The order is fixed: the log is first given its mode, then started. A failed ASSERT
        // leaves only this helper, not the calling test, so the test's own checks still run
        // afterwards.
        ASSERT_TRUE(log.initRecorder());
        ASSERT_TRUE(log.startRecording(seconds));
    }

    // Plays `bytes` into `listener` frame by frame until it ends or `frames` pass.
    static void play(const Bytes& bytes, RecordingListener& listener, int32_t battleSeconds = 90, int32_t frames = 4000,
                     float dt = 0.1f)
    {
        // The player lives only for this call. The listener gets a pointer to it so that onFinish
        // stops it, which ends the loop; after the return the listener serves only for reading its
        // recorded calls. The default 4000 frames of 0.1 s give 400 s of play, well beyond a 90 s
        // battle.
        AttackLog player;
        ASSERT_TRUE(player.initPlayer(bytes.data(), uint32_t(bytes.size())));
        player.setListener(&listener);
        listener.stopOnFinish = &player;
        ASSERT_TRUE(player.startPlaying(battleSeconds));
        for (int32_t i = 0; i < frames && player.getStatus() == AttackLog::sPlaying; ++i)
            player.update(dt);
    }
};

// ---- Recorder ----

TEST_F(AttackLogTest, TheHeaderHoldsTheVersionAndTheRemainingTimeAtTheFirstActionWhichHasNoTimeItem)
{
    AttackLog log;
    startRecorder(log);
    // Nothing is written before the first action, whatever the clock.
    log.update(2.5f);
    // The 2.5 s show up only in the header, as 90 - 2.5 = 87.5, and no time item repeats them. The
    // size of 11 is the 5 header bytes and two actions of 3 bytes each, code 6 and a u16 uid.
    EXPECT_EQ(log.getDataSize(), 0u);
    ASSERT_TRUE(log.logUnitAttack(7));
    ASSERT_TRUE(log.logUnitAttack(8));  // the same frame: no time item between
    float header = 0;
    const Bytes bytes = bytesOf(log);
    ASSERT_EQ(bytes.size(), 11u);
    EXPECT_EQ(bytes[0], 18);
    memcpy(&header, &bytes[1], 4);
    EXPECT_FLOAT_EQ(header, 87.5f);
    EXPECT_EQ(Bytes(bytes.begin() + 5, bytes.end()), (Bytes{6, 7, 0, 6, 8, 0}));
}

TEST_F(AttackLogTest, GapsAreWholeMinutesThenMillisecondsAndNothingBelowAMillisecond)
{
    struct Case
    {
        double gap;
        Bytes items;  // between the two actions' codes
    };
    // For 125.0105 s the recorder writes two minute items for 120 s, then code 0 with 5010 ms,
    // which is 0x1392 and so 92 13 in the stream. Exactly 60 s needs no millisecond item, and half
    // a millisecond writes nothing at all.
    const Case cases[] = {
        {125.0105, {1, 1, 0, 0x92, 0x13}},  // 5010 ms; the 0.5 ms rest waits for the next gap
        {60.0, {1}},
        {0.0005, {}},
        {0.016, {0, 16, 0}},
    };
    for (const Case& c : cases)
    {
        AttackLog log;
        startRecorder(log);
        ASSERT_TRUE(log.logTowerResetTarget(1));
        // The clock as a whole step: the gap is exactly the case's.
        log.update(float(c.gap));
        ASSERT_TRUE(log.logTowerResetTarget(2));
        const Bytes bytes = bytesOf(log);
        ASSERT_GE(bytes.size(), 11u) << c.gap;
        // Cuts off the 5 header bytes and the first action's 3 at the front and the second
        // action's 3 at the back, leaving the time items. The size check before it keeps the two
        // iterators from crossing.
        EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.end() - 3), c.items) << c.gap;
    }
}

// Adds up the stream time of a recorded stream, walking it with the code table.
double streamTime(const Bytes& bytes)
{
    // Relies on each payload having a fixed size. fieldSize answers 0 for the cells of code 7, so
    // a stream with a non-empty path would lose its place here; the caller records only spawns and
    // timers. It also takes the current layouts and ignores sinceVersion.
    double time = 0;
    size_t at = 5;
    while (at < bytes.size())
    {
        const uint8_t code = bytes[at++];
        if (code == lcTimeMs)
            time += (bytes[at] | bytes[at + 1] << 8) * 0.001;
        else if (code == lcTimeMinute)
            time += 60.0;
        // The time branches above only peek at their bytes. This loop moves past the payload for
        // every code, so the two bytes of a millisecond item are skipped here and must not be
        // skipped twice.
        for (uint32_t i = 0; i < kCodes[code].numFields; ++i)
            at += fieldSize(kCodes[code].fields[i].field);
    }
    return time;
}

// A frame of 1/60 s is 16.667 ms, but an item holds whole milliseconds. If each frame wrote an
// item and dropped its rest, 0.667 ms would go each time, about 7.2 s over the 10800 frames. The
// 200 s battle outlasts the 180 s played, so the timer does not run out.
TEST_F(AttackLogTest, TheRecorderCarriesWhatIsBelowAMillisecondSoThreeMinutesOfFramesKeepTheClock)
{
    AttackLog log;
    startRecorder(log, 200);
    // The timer is written once the stream has begun.
    ASSERT_TRUE(log.logSpawnUnit(0, 0, Vec2(1, 1), false));
    for (int32_t frame = 0; frame < 180 * 60; ++frame)
    {
        log.update(1.0f / 60.0f);
        ASSERT_TRUE(log.logBattleTimer(log.getRemainingTime()));
    }
    // The stream may trail the clock by the rest still being carried, which stays below one
    // millisecond; hence the tolerance.
    EXPECT_NEAR(streamTime(bytesOf(log)), log.getClock(), 0.001);
    EXPECT_NEAR(log.getClock(), 180.0, 0.01);
}

// The stream holds a hit as a whole percent in an i8, so the recorder keeps each uid's fraction
// for its next hit. Hits of 12.5 must add up to 125 after ten, where plain truncation would give
// 120. The two uids take turns, so a remainder shared between them would show up in the sums.
TEST_F(AttackLogTest, UnitHitsCarryTheirFractionPerUidAndStayClamped)
{
    AttackLog log;
    startRecorder(log);
    for (int32_t i = 0; i < 10; ++i)
    {
        ASSERT_TRUE(log.logHitUnit(5, 0.3f));
        ASSERT_TRUE(log.logHitUnit(6, 12.5f));
    }
    ASSERT_TRUE(log.logHitUnit(7, 150.0f));
    ASSERT_TRUE(log.logHitUnit(8, -30.7f));
    RecordingListener listener;
    play(bytesOf(log), listener);
    int32_t lost[9] = {};
    for (const std::string& call : listener.actions())
    {
        if (call == "onFinish()")
            continue;
        int32_t uid = 0, percent = 0;
        ASSERT_EQ(sscanf(call.c_str(), "onHitUnit(%d,%d)", &uid, &percent), 2) << call;
        lost[uid] += percent;
    }
    EXPECT_EQ(lost[5], 3);    // ten hits of 0.3
    EXPECT_EQ(lost[6], 125);  // ten of 12.5, unmixed with uid 5's
    // 150 is cut to 100 before it is written, and -30.7 loses its fraction towards zero, giving
    // -30 and not -31.
    EXPECT_EQ(lost[7], 100);
    EXPECT_EQ(lost[8], -30);
}

TEST_F(AttackLogTest, WritersAnswerTrueAndWriteNothingBeforeTheStartAndTechUseTakesOnlyArmyZero)
{
    AttackLog log;
    ASSERT_TRUE(log.initRecorder());
    // A writer's false means a refused call, not an idle log: before the start a call is dropped
    // and still answers true, so battle code can log without asking for the status first.
    EXPECT_TRUE(log.logUnitAttack(1));
    EXPECT_TRUE(log.logSpawnUnit(0, 1, Vec2(1, 2), false));
    EXPECT_TRUE(log.logBattleTimer(10.0f));
    EXPECT_TRUE(log.stopRecording());  // never started: nothing to end
    EXPECT_EQ(log.getDataSize(), 0u);
    ASSERT_TRUE(log.startRecording(90));
    // The refused call comes first on purpose: it must not begin the stream, so not even the
    // header may appear. The same call for army 0 is then accepted.
    EXPECT_FALSE(log.logTechUse(1, 0, Vec2(1, 1)));
    EXPECT_EQ(log.getDataSize(), 0u);
    EXPECT_TRUE(log.logTechUse(0, 0, Vec2(1, 1)));
    // A player never writes.
    AttackLog player;
    const Bytes stream = Stream(18, 90).u8(lcFinish).bytes;
    ASSERT_TRUE(player.initPlayer(stream.data(), uint32_t(stream.size())));
    ASSERT_TRUE(player.startPlaying(90));
    // In player mode the data is the stream being read, so a writer must refuse and leave its size
    // as it was.
    EXPECT_FALSE(player.logUnitAttack(1));
    EXPECT_EQ(player.getDataSize(), stream.size());
}

TEST_F(AttackLogTest, FlushesSendOnlyTheNewBytesOnceASecondPassedAlsoAfterTheSessionExpired)
{
    AttackLog log;
    startRecorder(log);
    ASSERT_TRUE(log.logUnitAttack(1));
    log.update(0.6f);
    // The send needs more than a second since the last one. 0.6 and 0.4 make 1.0 and stay quiet;
    // the next 0.1 makes 1.1 and sends.
    log.update(0.4f);  // 1.0 s: not above the threshold
    channel::flushActions(true);
    EXPECT_TRUE(gAttackLogs.empty());
    log.update(0.1f);
    // Taken after the send and before the next action, so it equals what was sent: the header and
    // one action, 8 bytes. The second send must start at exactly this offset.
    const Bytes first = bytesOf(log);
    ASSERT_TRUE(log.logUnitAttack(2));
    // An expired session must not hold back the rest of the replay: the bytes of the second action
    // still have to reach the post below.
    channel::markSessionExpired();
    log.update(1.1f);
    channel::flushActions(true);
    ASSERT_EQ(gAttackLogs.size(), 2u);
    EXPECT_EQ(gAttackLogs[0], first);
    const Bytes all = bytesOf(log);
    EXPECT_EQ(gAttackLogs[1], Bytes(all.begin() + first.size(), all.end()));
    EXPECT_EQ(log.getSentSize(), all.size());
    // Nothing new: nothing sent.
    log.update(1.1f);
    channel::flushActions(true);
    EXPECT_EQ(gAttackLogs.size(), 2u);
}

// sendAttackLog answers true even when it drops the bytes, so the return value says nothing about
// sending and only gAttackLogs can tell. The flush before the empty check makes sure nothing was
// merely waiting in the batch.
TEST_F(AttackLogTest, TheAttackLogActionGoesOnlyInAttackModeAndNotWhileActionsAreDisabled)
{
    const uint8_t bytes[] = {18, 1, 2};
    channel::setActionsDisabled(true);
    EXPECT_TRUE(channel::sendAttackLog(bytes, 3));
    channel::setActionsDisabled(false);
    channel::start(StarBase::modeOwn, false, "proto_gs_api/star_base/owner/apply_actions", 60000, 1);
    EXPECT_TRUE(channel::sendAttackLog(bytes, 3));
    channel::flushActions(true);
    EXPECT_TRUE(gAttackLogs.empty());
    channel::start(StarBase::modeAttack, false, "proto_gs_api/star_base/attack/apply_actions", 60000, 1);
    EXPECT_TRUE(channel::sendAttackLog(bytes, 3));
    channel::flushActions(true);
    EXPECT_EQ(gAttackLogs, std::vector<Bytes>{Bytes(bytes, bytes + 3)});
}

// The trailer closes the stream over itself: its size and digest cover everything up to and
// including code 14, but not the size and digest fields. Here that is 5 + 3 + 3 + 1 + 1 = 13
// bytes, so the size sits at 13 to 16, the digits at 17 to 48 and the zero at 49.
TEST_F(AttackLogTest, StopRecordingWritesTheEndAndTheTrailerSendsTheRestAndForcesTheBatch)
{
    AttackLog log;
    startRecorder(log);
    ASSERT_TRUE(log.logUnitAttack(1));
    log.update(0.5f);
    ASSERT_TRUE(log.stopRecording());
    EXPECT_EQ(log.getStatus(), AttackLog::sStopped);
    // Sent at once, without a flush of the test.
    ASSERT_EQ(gAttackLogs.size(), 1u);
    const Bytes bytes = bytesOf(log);
    EXPECT_EQ(gAttackLogs[0], bytes);
    // ... 6 1 0 | 0 500 | 12 | 14 size md5 zero
    ASSERT_EQ(bytes.size(), 5u + 3 + 3 + 1 + 1 + 4 + 33);
    EXPECT_EQ(bytes[11], lcFinish);
    EXPECT_EQ(bytes[12], lcTrailer);
    uint32_t size = 0;
    memcpy(&size, &bytes[13], 4);
    EXPECT_EQ(size, 13u);  // header, items and the code 14 itself
    SimpleString<33> md5;
    tools::md5Hex(bytes.data(), size, md5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[17]), 32), md5.c_str());
    EXPECT_EQ(bytes.back(), 0);

    // A log serves one battle.
    zyr_test::AssertCapture asserts;
    // A stopped log refuses all three ways to begin again, each with its own assert, so a new
    // battle or replay needs a new AttackLog.
    EXPECT_FALSE(log.startRecording(90));
    EXPECT_FALSE(log.initRecorder());
    EXPECT_FALSE(log.initPlayer(bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(asserts.count(), 3u);
}

// ---- Player ----

TEST_F(AttackLogTest, ThePlayersClockStartsTwoSecondsBeforeTheFirstAction)
{
    // The clock runs from -2 s. After 1.5 s it stands at -0.5 and nothing is due; 0.5 s more
    // brings it to 0 and plays uid 3. The 500 ms item then holds back uid 4 for two steps of 0.25
    // s. Code 12 has no time item before it, so it plays in the same frame.
    const Bytes bytes =
        Stream(18, 90).u8(lcUnitAttack).u16(3).u8(lcTimeMs).u16(500).u8(lcUnitAttack).u16(4).u8(lcFinish).bytes;
    AttackLog player;
    RecordingListener listener;
    ASSERT_TRUE(player.initPlayer(bytes.data(), uint32_t(bytes.size())));
    player.setListener(&listener);
    listener.stopOnFinish = &player;
    ASSERT_TRUE(player.startPlaying(90));
    player.update(1.5f);
    EXPECT_TRUE(listener.actions().empty());
    player.update(0.5f);
    EXPECT_EQ(listener.actions(), std::vector<std::string>{"onUnitAttack(3)"});
    player.update(0.25f);
    EXPECT_EQ(listener.actions().size(), 1u);
    player.update(0.25f);
    EXPECT_EQ(listener.actions(), (std::vector<std::string>{"onUnitAttack(3)", "onUnitAttack(4)", "onFinish()"}));
    EXPECT_EQ(player.getStatus(), AttackLog::sStopped);
}

TEST_F(AttackLogTest, VersionRulesOfTheHeaderTheTimerAndCodesEightAndTen)
{
    struct Case
    {
        uint8_t version;
        std::function<void(Stream&)> body;
        float remainingAtStart;
        std::vector<std::string> actions;
        bool countsDown;  // no recorded timer: onBattleTimer every frame
    };
    // The cases sit on both sides of each version limit. A header of 70 in a 90 s battle leaves 70
    // from version 18 on and 90 - 70 = 20 before it. Code 8 lacks its middle byte below 7 and code
    // 10 its last byte below 6, and both then read 1.
    const Case cases[] = {
        {18, [](Stream& s) { s.u8(lcUnitTarget).u16(5).u8(2).u16(9); }, 70, {"onUnitTarget(5,2,9)"}, false},
        {17, [](Stream& s) { s.u8(lcUnitTarget).u16(5).u8(2).u16(9); }, 20, {"onUnitTarget(5,2,9)"}, false},
        {7, [](Stream& s) { s.u8(lcUnitTarget).u16(5).u8(2).u16(9); }, 20, {"onUnitTarget(5,2,9)"}, false},
        {6, [](Stream& s) { s.u8(lcUnitTarget).u16(5).u16(9); }, 20, {"onUnitTarget(5,1,9)"}, false},
        {6, [](Stream& s) { s.u8(lcTowerTarget).u16(5).u16(9).u8(0); }, 20, {"onTowerTarget(5,9,0)"}, false},
        {5, [](Stream& s) { s.u8(lcTowerTarget).u16(5).u16(9); }, 20, {"onTowerTarget(5,9,1)"}, false},
        {3, [](Stream& s) { s.u8(lcUnitAttack).u16(1); }, 20, {"onUnitAttack(1)"}, false},
        {2, [](Stream& s) { s.u8(lcUnitAttack).u16(1); }, 20, {"onUnitAttack(1)"}, true},
    };
    for (const Case& c : cases)
    {
        Stream stream(c.version, 70);
        c.body(stream);
        stream.u8(lcFinish);
        AttackLog player;
        RecordingListener listener;
        ASSERT_TRUE(player.initPlayer(stream.bytes.data(), uint32_t(stream.bytes.size())));
        player.setListener(&listener);
        listener.stopOnFinish = &player;
        ASSERT_TRUE(player.startPlaying(90));
        EXPECT_FLOAT_EQ(player.getRemainingTime(), c.remainingAtStart) << int(c.version);
        // The version alone decides this: the version 3 stream contains no code 15 and still
        // counts as having a recorded timer.
        EXPECT_EQ(player.isTimerRecorded(), !c.countsDown) << int(c.version);
        player.update(1.0f);
        // The first step leaves the clock at -1 s, so no action is due yet; this one brings it to
        // 0.5 s and plays the body and the end.
        player.update(1.5f);
        std::vector<std::string> expected = c.actions;
        expected.push_back("onFinish()");
        EXPECT_EQ(listener.actions(), expected) << int(c.version);
        // actions() leaves out the onBattleTimer calls, so the difference in size is their number:
        // one for each of the two updates when the player counts down itself.
        const size_t timers = listener.calls.size() - listener.actions().size();
        EXPECT_EQ(timers, c.countsDown ? 2u : 0u) << int(c.version);
        if (c.countsDown)
        {
            // The countdown already runs during the two seconds of lead-in: 20 less the first step
            // of 1 s is 19, before any action has played.
            EXPECT_EQ(listener.calls[0], "onBattleTimer(19)");
        }
    }
}

TEST_F(AttackLogTest, ARecordedTimerIsFollowedInsteadOfThePlayersOwnClock)
{
    const Bytes bytes = Stream(18, 90).u8(lcBattleTimer).u16(88).u8(lcTimeMs).u16(1000).u8(lcBattleTimer).u16(87).bytes;
    AttackLog player;
    RecordingListener listener;
    ASSERT_TRUE(player.initPlayer(bytes.data(), uint32_t(bytes.size())));
    player.setListener(&listener);
    ASSERT_TRUE(player.startPlaying(90));
    player.update(2.0f);
    EXPECT_FLOAT_EQ(player.getRemainingTime(), 88.0f);
    zyr_test::AssertCapture asserts;  // the stream ends without code 12
    // No code 12 follows the last timer item, so this update also runs out of data. The player
    // asserts and calls onFinish itself, so a listener hears of an end even when the stream was
    // cut.
    player.update(1.0f);
    EXPECT_FLOAT_EQ(player.getRemainingTime(), 87.0f);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"onBattleTimer(88)", "onBattleTimer(87)", "onFinish()"}));
}

// An unknown code has no row in the table, so its payload length can't be known. The player skips
// just the code byte and gives up for this frame; the next update goes on with the byte after it,
// here the attack of uid 2.
TEST_F(AttackLogTest, AnUnknownCodeIsLoggedAndEndsThatFramesReadingOnly)
{
    const Bytes bytes = Stream(18, 90).u8(99).u8(lcUnitAttack).u16(2).u8(lcFinish).bytes;
    AttackLog player;
    RecordingListener listener;
    ASSERT_TRUE(player.initPlayer(bytes.data(), uint32_t(bytes.size())));
    player.setListener(&listener);
    listener.stopOnFinish = &player;
    ASSERT_TRUE(player.startPlaying(90));
    player.update(2.0f);
    EXPECT_TRUE(listener.actions().empty());
    EXPECT_EQ(mLogLines.count("Unknown log action '99'"), 1);
    player.update(0.1f);
    EXPECT_EQ(listener.actions(), (std::vector<std::string>{"onUnitAttack(2)", "onFinish()"}));
}

TEST_F(AttackLogTest, DataEndingWithoutTheEndReportsAndFinishesAndACutPathEndsTheData)
{
    for (const Bytes& bytes : {Stream(18, 90).u8(lcUnitAttack).u16(2).bytes,
                               // a move whose path claims three cells and holds one
                               Stream(18, 90)
                                   .u8(lcUnitAttack)
                                   .u16(2)
                                   .u8(lcUnitMove)
                                   .u16(4)
                                   .f32(1)
                                   .f32(2)
                                   .f32(3)
                                   .f32(4)
                                   .u16(1000)
                                   .u16(3)
                                   .u8(1)
                                   .u8(1)
                                   .bytes})
    {
        zyr_test::AssertCapture asserts;
        RecordingListener listener;
        play(bytes, listener);
        // The move whose path is cut short is not passed on in part: both streams give the same
        // calls, the complete attack and then the end.
        EXPECT_EQ(listener.actions(), (std::vector<std::string>{"onUnitAttack(2)", "onFinish()"}));
        EXPECT_EQ(asserts.countExpression("Unexpected end of replay stream!"), 1);
    }
}

TEST_F(AttackLogTest, SetPlaySpeedTakesOneToFourSetsTheGameSpeedOnChangeAndTheDestructorPutsItBack)
{
    const Bytes bytes = Stream(18, 90).u8(lcFinish).bytes;
    zyr_test::AssertCapture asserts;
    {
        AttackLog player;
        ASSERT_TRUE(player.initPlayer(bytes.data(), uint32_t(bytes.size())));
        player.setPlaySpeed(4);
        EXPECT_FLOAT_EQ(vary::getQueueSpeed(game_queues::kAttackLog), 4.0f);
        // Set again: the game speed is not touched a second time.
        vary::setQueueSpeed(game_queues::kAttackLog, 2.0f);
        player.setPlaySpeed(4);
        EXPECT_FLOAT_EQ(vary::getQueueSpeed(game_queues::kAttackLog), 2.0f);
        // The values just outside the range of 1 to 4. Each asserts and leaves the player's speed
        // at 4.
        for (int32_t speed : {0, 5})
            player.setPlaySpeed(speed);
        EXPECT_EQ(asserts.countExpression("speed > 0 && speed <= 4"), 2);
        EXPECT_EQ(player.getPlaySpeed(), 4);
    }
    // The player's scope has closed by now, so this reads what its destructor left: normal speed,
    // although the queue last stood at 2.
    EXPECT_FLOAT_EQ(vary::getQueueSpeed(game_queues::kAttackLog), 1.0f);
    AttackLog recorder;
    ASSERT_TRUE(recorder.initRecorder());
    recorder.setPlaySpeed(2);
    EXPECT_EQ(asserts.countExpression("mMode == modePlayer"), 1);
}

// ---- Round trip ----

struct Row
{
    // A writer call with the exact listener call it must come back as. The tests walk these rows
    // and not the code table, so a new writer needs a row added here.
    std::function<bool(AttackLog&)> write;
    std::string played;
};

// Path cells are i8, so points outside the range are clamped: -130.5 becomes -127 and 200 becomes
// 127. The end point travels separately as floats, which is why the played call shows 200 for it
// and 127 for the same point in the path.
const Vec2 kPath[] = {Vec2(3, 4), Vec2(-130.5f, 7), Vec2(10, 200)};

// Every code the recorder writes, each once, with its played call.
const std::vector<Row>& everyCode()
{
    // The arguments are chosen so the played text shows the conversions: 10.7 becomes cell 10, a
    // hit of 250 becomes 100, 61.9 s becomes 61 and a move of 1.2345 s becomes 1.234. In
    // logSpawnUnit the first argument selects code 2, 3, 4 or 16, but a true last argument makes
    // it code 23 whatever the first one is.
    static const std::vector<Row> rows = {
        {[](AttackLog& l) { return l.logSpawnUnit(0, 1, Vec2(10.7f, -20), false); }, "onSpawnUnit(1,10,-20)"},
        {[](AttackLog& l) { return l.logSpawnUnit(1, 2, Vec2(11, 21), false); }, "onSpawnReinforcement(2,11,21)"},
        {[](AttackLog& l) { return l.logSpawnUnit(2, 3, Vec2(12, 22), false); }, "onSpawnMercenary(3,12,22)"},
        {[](AttackLog& l) { return l.logSpawnUnit(3, 4, Vec2(13, 23), false); }, "onSpawnDailyUnit(4,13,23)"},
        {[](AttackLog& l) { return l.logSpawnUnit(1, 5, Vec2(14, 24), true); }, "onCloneUnit(5,14,24)"},
        {[](AttackLog& l) { return l.logHitUnit(65535, -40); }, "onHitUnit(65535,-40)"},
        {[](AttackLog& l) { return l.logUnitAttack(101); }, "onUnitAttack(101)"},
        {[](AttackLog& l) { return l.logUnitMove(102, Vec2(1.5f, 2.5f), kPath, 3, 1.2345f); },
         "onUnitMove(102,1.5,2.5,10,200,3,4,-127,7,10,127,3,1.234)"},
        {[](AttackLog& l) { return l.logUnitMove(103, Vec2(1, 1), nullptr, 0, 0.5f); },
         "onUnitMove(103,1,1,0,0,0,0.5)"},
        {[](AttackLog& l) { return l.logUnitTarget(104, 3, 2000); }, "onUnitTarget(104,3,2000)"},
        {[](AttackLog& l) { return l.logHitBuilding(7, 250); }, "onHitBuilding(7,100)"},
        {[](AttackLog& l) { return l.logTowerTarget(8, 105, false); }, "onTowerTarget(8,105,0)"},
        {[](AttackLog& l) { return l.logTowerResetTarget(9); }, "onTowerResetTarget(9)"},
        {[](AttackLog& l) { return l.logSetUnitShield(106, true); }, "onSetUnitShield(106,1)"},
        {[](AttackLog& l) { return l.logBattleTimer(61.9f); }, "onBattleTimer(61)"},
        {[](AttackLog& l) { return l.logTechUse(0, 2, Vec2(30, 31)); }, "onTechUse(0,2,30,31)"},
        {[](AttackLog& l) { return l.logTechAction(4, 107, true); }, "onTechAction(4,107,1)"},
        {[](AttackLog& l) { return l.logTechUpdateBuff(5, 1, 2, 3); }, "onTechUpdateBuff(5,1,2,3)"},
        {[](AttackLog& l) { return l.logTechFinish(108); }, "onTechFinish(108)"},
        {[](AttackLog& l) { return l.logRespawnUnit(109); }, "onRespawnUnit(109)"},
        {[](AttackLog& l) { return l.logAnabiosisUnit(110); }, "onAnabiosisUnit(110)"},
        {[](AttackLog& l) { return l.logUnitTargetCrit(111); }, "onUnitTargetCrit(111)"},
        {[](AttackLog& l) { return l.logUnitStartBerserkEffect(112); }, "onUnitStartBerserkEffect(112)"},
        {[](AttackLog& l) { return l.logUnitStartQuantumEffect(113); }, "onUnitStartQuantumEffect(113)"},
        {[](AttackLog& l) { return l.logDurabilityUnit(114, false); }, "onDurabilityUnit(114,0)"},
        {[](AttackLog& l) { return l.logAbsorbDamageUnit(115); }, "onAbsorbDamageUnit(115)"},
        {[](AttackLog& l) { return l.logReactivityUnit(116, 0.25f); }, "onReactivityUnit(116,0.25)"},
        {[](AttackLog& l) { return l.logReversibilityUnit(117); }, "onReversibilityUnit(117)"},
        {[](AttackLog& l) { return l.logUnitReflectDamage(118, 300); }, "onUnitReflectDamage(118,300)"},
        {[](AttackLog& l) { return l.logSpawnHero(2, Vec2(40, 41)); }, "onSpawnHero(2,40,41)"},
        {[](AttackLog& l) { return l.logHitHero(119, 64); }, "onHitHero(119,64)"},
        {[](AttackLog& l) { return l.logHeroAbility(120, 1, 0.5f, -2, 8); }, "onHeroAbility(120,1,0.5,-2,8)"},
        {[](AttackLog& l) { return l.logHeroGoToHeroPad(121); }, "onHeroGoToHeroPad(121)"},
        {[](AttackLog& l) { return l.logHealEffect(122); }, "onHealEffect(122)"},
        {[](AttackLog& l) { return l.logDefenderSpawn(1); }, "onDefenderSpawn(1)"},
        {[](AttackLog& l) { return l.logDurabilityTower(10, true); }, "onDurabilityTower(10,1)"},
        {[](AttackLog& l) { return l.logTowerReflectDamage(11, 12); }, "onTowerReflectDamage(11,12)"},
        {[](AttackLog& l) { return l.logTowerStartQuantumEffect(12); }, "onTowerStartQuantumEffect(12)"},
        {[](AttackLog& l) { return l.logTowerTargetCrit(13, 14); }, "onTowerTargetCrit(13,14)"},
        {[](AttackLog& l) { return l.logTowerStartBerserkEffect(14); }, "onTowerStartBerserkEffect(14)"},
        {[](AttackLog& l) { return l.logRestoreHero(0); }, "onRestoreHero(0)"},
    };
    return rows;
}

// A whole recorded battle: every row, some frames apart, then the end.
Bytes recordEveryCode()
{
    // EXPECT is used in place of ASSERT because the function returns a value, and a fatal
    // assertion can only be used in a function returning void.
    AttackLog log;
    EXPECT_TRUE(log.initRecorder());
    EXPECT_TRUE(log.startRecording(90));
    int32_t index = 0;
    for (const Row& row : everyCode())
    {
        // Every third row moves the clock by 250 ms, so the stream has both actions that share a
        // moment and actions behind a time item. The first step comes before any action and ends
        // up in the header.
        log.update(index++ % 3 == 0 ? 0.25f : 0.0f);
        EXPECT_TRUE(row.write(log)) << row.played;
    }
    EXPECT_TRUE(log.stopRecording());
    return Bytes(log.getData(), log.getData() + log.getDataSize());
}

TEST_F(AttackLogTest, ARecordingOfEveryCodePlaysBackTheSameCallsInOrder)
{
    const Bytes bytes = recordEveryCode();
    RecordingListener listener;
    play(bytes, listener);
    std::vector<std::string> expected;
    for (const Row& row : everyCode())
        expected.push_back(row.played);
    expected.push_back("onFinish()");
    // Compares all calls and not actions(), as the timer row has to be seen too. A version 18
    // stream adds no timer calls of the player's own, so the lists can match exactly.
    EXPECT_EQ(listener.calls, expected);
    // Each call is the listener operation the code table names.
    std::vector<std::string> named;
    for (const CodeSpec& spec : kCodes)
        if (spec.listener)
            named.push_back(spec.listener);
    for (const std::string& call : listener.calls)
        EXPECT_NE(std::find(named.begin(), named.end(), call.substr(0, call.find('('))), named.end()) << call;
    EXPECT_FALSE(mLogLines.contains("not equal actual"));
}

// Played on past the end (a listener that does not stop the player), the
// stream's trailer is read and checked; the calls made.
std::vector<std::string> playThroughTrailer(const Bytes& bytes)
{
    // Unlike play(), this leaves stopOnFinish unset, so the player reads on past code 12 into the
    // trailer. The loop ends at the first assert, which is raised when the data runs out.
    AttackLog player;
    RecordingListener listener;
    EXPECT_TRUE(player.initPlayer(bytes.data(), uint32_t(bytes.size())));
    player.setListener(&listener);
    EXPECT_TRUE(player.startPlaying(90));
    zyr_test::AssertCapture asserts;
    for (int32_t i = 0; i < 400 && player.getStatus() == AttackLog::sPlaying && asserts.count() == 0; ++i)
        player.update(0.1f);
    // The zero after the digest reads as a time item without its value,
    // and then the data ends.
    EXPECT_EQ(asserts.countExpression("Unexpected end of replay stream!"), 1);
    return listener.calls;
}

TEST_F(AttackLogTest, ARecordingsTrailerValidatesAndOneChangedBodyByteIsCaughtByTheDigest)
{
    Bytes bytes = recordEveryCode();
    std::vector<std::string> calls = playThroughTrailer(bytes);
    // Two more calls than rows: onFinish from code 12, and onFinish again when the data ends
    // behind the trailer.
    EXPECT_EQ(calls.size(), everyCode().size() + 2);
    EXPECT_FALSE(mLogLines.contains("not equal actual"));

    // Byte 20 is the high byte of the x in the third row's spawn, after 5 header bytes and two
    // spawns of 6. Changing it alters a value but no code or length, so the player still finds the
    // trailer and only the digest differs.
    bytes[20] ^= 0x40;
    playThroughTrailer(bytes);
    EXPECT_EQ(mLogLines.count("Recorded md5 '"), 1);
    EXPECT_EQ(mLogLines.count("Recorded size '"), 0);

    // A recorded size that differs is logged too, and playing goes on.
    Bytes sized = recordEveryCode();
    // The stream ends with 4 bytes of size and 33 of digest, so 37 from the end is the low byte of
    // the recorded size.
    sized[sized.size() - 37] ^= 1;
    mLogLines.clear();
    calls = playThroughTrailer(sized);
    EXPECT_EQ(mLogLines.count("Recorded size '"), 1);
    EXPECT_EQ(calls.back(), "onFinish()");
}

TEST_F(AttackLogTest, TheLargestUidRoundTripsAndALargerOneIsReportedAndCut)
{
    AttackLog log;
    startRecorder(log);
    ASSERT_TRUE(log.logUnitAttack(65535));
    EXPECT_FALSE(mLogLines.contains("does not fit"));
    // 65545 keeps only its low 16 bits, 65545 - 65536 = 9. The writer still answers true and
    // records the action, so the log line is the only sign that the replay will name another unit.
    ASSERT_TRUE(log.logUnitAttack(65536 + 9));
    EXPECT_EQ(mLogLines.count("battle uid 65545 does not fit the stream's 16 bits; written as 9"), 1);
    RecordingListener listener;
    zyr_test::AssertCapture asserts;
    play(bytesOf(log), listener);
    EXPECT_EQ(listener.actions(), (std::vector<std::string>{"onUnitAttack(65535)", "onUnitAttack(9)", "onFinish()"}));
}

// A target of -1 becomes 65535 in 16 bits, the value the stream uses for no target, so it passes
// without a warning. -2 becomes 65534, which reads as an ordinary uid, and is therefore reported.
// For a unit's own uid, 65535 remains a normal value.
TEST_F(AttackLogTest, ATowerWithoutATargetWritesTheStreamsNoneWithoutAWarningAndOtherNegativeUidsAreCut)
{
    AttackLog log;
    startRecorder(log);
    ASSERT_TRUE(log.logTowerTarget(8, -1, true));
    EXPECT_FALSE(mLogLines.contains("does not fit"));
    ASSERT_TRUE(log.logTowerTarget(8, -2, true));
    EXPECT_EQ(mLogLines.count("battle uid -2 does not fit the stream's 16 bits; written as 65534"), 1);
    RecordingListener listener;
    play(bytesOf(log), listener);
    EXPECT_EQ(listener.actions(),
              (std::vector<std::string>{"onTowerTarget(8,65535,1)", "onTowerTarget(8,65534,1)", "onFinish()"}));
}
}  // namespace
