/*
 * Turns a running battle into a byte stream of timed actions, or plays such a stream back to a
 * listener. While recording, the log writers go through record and writeAction, which append
 * header, elapsed time, code and payload to one buffer, and update sends the unsent tail through
 * flush. While playing, update moves the clock and processReplay reads actions until the next one
 * lies in the future; playAction decodes them by the same code table that record writes by. An
 * init call comes first, then the matching start call, because mode and status decide which calls
 * are accepted.
 */
#include "gameAPI/logic/attack/AttackLog.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "gameAPI/GameQueues.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/Game.h"
#include "tools/Tools.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gameAPI
{
namespace
{
using namespace attack_log;

// The size field of the trailer, then the 32 digits the player compares.
constexpr uint32_t kMd5Digits = 32;

// Limits a percent to -100..100. The cast would cut a fraction towards zero, but both callers
// already pass whole numbers.
int32_t clampPercent(double percent)
{
    return int32_t(std::clamp(percent, -100.0, 100.0));
}

// Cuts a path coordinate to a whole cell that fits a signed byte: -3.9 gives -3 and 130.7 gives
// 127. The clamp has to come before the cast, because converting an out-of-range float to int8_t
// is undefined.
int8_t cellCoordinate(float value)
{
    return int8_t(std::clamp(std::trunc(value), -127.0f, 127.0f));
}
}  // namespace

AttackLog::~AttackLog()
{
    // The speed belongs to the whole game, not to this log, so a replay destroyed at speed 3 must
    // not leave the game running at 3.
    if (mPlaySpeed != 1)
        game::setGameSpeed(1);
    // Queue -1 means the log is not queued, either because it never started or because update
    // already returned false.
    if (_getQueue() != -1)
        vary::remove(this);
}

uint32_t AttackLog::getDataSize() const
{
    // The recorder only appends, so its position is the end of the written data. The player's
    // position moves as it reads, so there the full size is the answer.
    return mMode == modeRecorder ? mActionBuffer.getPos() : mActionBuffer.getSize();
}

// Both fields must still be unset, so a log cannot be initialised twice or change its mode. No
// buffer is allocated here; writeAction does that at the first action.
bool AttackLog::initRecorder()
{
    if (!ZYR_CHECK_TEXT(mMode == numModes && mStatus == numStatuses, "mMode == numModes && mStatus == numStatuses"))
        return false;
    mMode = modeRecorder;
    mStatus = sInitial;
    return true;
}

bool AttackLog::initPlayer(const void* data, uint32_t size)
{
    if (!ZYR_CHECK_TEXT(mMode == numModes && mStatus == numStatuses && data && size > 0,
                        "mMode == numModes && mStatus == numStatuses && data && dataSize > 0"))
        return false;
    // The bytes come from the server: short reads are ordinary refusals.
    if (!mActionBuffer.setData(data, size, MemoryBuffer::fReadOnly | MemoryBuffer::fSafeMode))
        return false;
    // Set only after the buffer has accepted the data, so a refused stream leaves the log
    // uninitialised.
    mMode = modePlayer;
    mStatus = sInitial;
    return true;
}

bool AttackLog::startRecording(int32_t battleSeconds)
{
    if (!ZYR_CHECK_TEXT(mMode == modeRecorder && mStatus == sInitial, "mMode == modeRecorder && mStatus == sInitial"))
        return false;
    mClock = 0.0;
    mFlushTime = 0.0f;
    mLastActionTime = 0.0;
    // Counted down by update until the first action, when writeAction copies the value left into
    // the stream header.
    mRemainingTime = float(battleSeconds);
    mStatus = sRecording;
    vary::add(this, game_queues::kAttackLog);
    return true;
}

bool AttackLog::stopRecording()
{
    // A recorder that never started has nothing to finish or send, so this counts as success.
    if (mMode == modeRecorder && mStatus == sInitial)
        return true;
    if (!ZYR_CHECK_TEXT(mMode == modeRecorder && mStatus == sRecording,
                        "mMode == modeRecorder && mStatus == sRecording"))
        return false;
    if (!writeAction(lcFinish))
        return false;
    if (writeAction(lcTrailer))
    {
        // The size counts every byte up to and including this code 14.
        const uint32_t size = mActionBuffer.getPos();
        SimpleString<33> md5;
        // The digest covers exactly the first `size` bytes, ending with the trailer code. It has
        // to be computed before the size and the digits are appended, since validateReplay hashes
        // the same range.
        tools::md5Hex(mActionBuffer.getData(), size, md5);
        writeBytes(&size, sizeof(size));
        writeBytes(md5.c_str(), kMd5Digits + 1);
    }
    // Must run before the status changes, because flush accepts only sRecording. It hands over the
    // trailer together with the bytes not sent since the last interval.
    flush();
    protocol::sendActionsForced(false);
    mStatus = sStopped;
    return true;
}

// Reads the stream header in the order writeAction wrote it: one version byte, then one float. The
// version has to be known before any payload is read, because readField depends on it.
bool AttackLog::startPlaying(int32_t battleSeconds)
{
    if (!ZYR_CHECK_TEXT(mMode == modePlayer && mStatus == sInitial && mActionBuffer.getData(),
                        "mMode == modePlayer && mStatus == sInitial && mActionBuffer.isCreated()"))
        return false;
    // The clock starts at -2 while the first action is due at 0, which gives two seconds of lead
    // before anything plays.
    mClock = kPlayerStartClock;
    mStatus = sPlaying;
    mNextActionTime = 0.0;
    mVersion = readValue<uint8_t>();
    mHeaderValue = readValue<float>();
    // Decides who drives the battle timer: the stream's own timer actions when true, the countdown
    // in update when false.
    mTimerRecorded = mVersion > kTimerRecordedAbove;
    // The header float has two meanings. With battleSeconds 180 and a header value of 30, a stream
    // from kRemainingTimeHeaderSince on has 30 seconds left, while an older one has used 30 and
    // has 150 left.
    mRemainingTime = mVersion >= kRemainingTimeHeaderSince ? mHeaderValue : float(battleSeconds) - mHeaderValue;
    vary::add(this, game_queues::kAttackLog);
    return true;
}

// Changes only the status. It may be called from a listener callback: processReplay checks the
// status after each action, and update then returns false to leave the queue.
bool AttackLog::stopPlaying()
{
    if (!ZYR_CHECK_TEXT(mMode == modePlayer && mStatus == sPlaying, "mMode == modePlayer && mStatus == sPlaying"))
        return false;
    mStatus = sStopped;
    return true;
}

// Null is accepted: the stream is then still read at its normal pace, with nobody told about the
// actions.
void AttackLog::setListener(ReplayListener* listener)
{
    if (!ZYR_CHECK_TEXT(mMode == modePlayer, "mMode == modePlayer"))
        return;
    mListener = listener;
}

void AttackLog::setPlaySpeed(int32_t speed)
{
    if (!ZYR_CHECK_TEXT(mMode == modePlayer, "mMode == modePlayer"))
        return;
    if (!ZYR_CHECK_TEXT(speed > 0 && speed <= 4, "speed > 0 && speed <= 4"))
        return;
    // The game's speed is touched only on a real change. The log's own clock is not scaled here;
    // it advances by whatever dt update receives.
    if (speed == mPlaySpeed)
        return;
    mPlaySpeed = speed;
    game::setGameSpeed(speed);
}

// Advances the clock that stamps recorded actions or releases played ones. The returned status is
// read after the callbacks have run, so a log stopped by its listener leaves the queue in the same
// frame.
bool AttackLog::update(float dt)
{
    if (mStatus == sRecording)
    {
        mClock += dt;
        mRemainingTime -= dt;
        addRecordTime(dt);
        return true;
    }
    if (mStatus == sPlaying)
    {
        mClock += dt;
        // Streams without timer actions need the countdown made here; in the others it would
        // compete with the recorded values.
        if (!mTimerRecorded)
        {
            mRemainingTime -= dt;
            if (mListener)
                mListener->onBattleTimer(mRemainingTime);
        }
        processReplay();
    }
    // A stopped log stays out of the queue.
    return mStatus == sRecording || mStatus == sPlaying;
}

void AttackLog::addRecordTime(float dt)
{
    if (!ZYR_CHECK_TEXT(mMode == modeRecorder && mStatus == sRecording,
                        "mMode == modeRecorder && mStatus == sRecording"))
        return;
    mFlushTime += dt;
    // Sends on the first update after more than kFlushInterval has built up. flush resets the
    // counter to zero, even when there was nothing new to send.
    if (mFlushTime > kFlushInterval)
        flush();
}

// Sends only the tail added since the last call. With 120 bytes sent and the position at 200, it
// passes 80 bytes starting at offset 120, and mSentSize becomes 200.
void AttackLog::flush()
{
    if (!ZYR_CHECK_TEXT(mMode == modeRecorder && mStatus == sRecording,
                        "mMode == modeRecorder && mStatus == sRecording"))
        return;
    const uint32_t size = mActionBuffer.getPos();
    if (size > mSentSize)
        protocol::sendAttackLog(mActionBuffer.getData() + mSentSize, size - mSentSize);
    mSentSize = size;
    mFlushTime = 0.0f;
}

// ---- Recorder ----

bool AttackLog::writeBytes(const void* bytes, uint32_t size)
{
    return mActionBuffer.write(bytes, size);
}

bool AttackLog::writeAction(uint8_t code)
{
    // A player or an uninitialised log is refused quietly, before the check below could report it.
    if (mMode != modeRecorder)
        return false;
    if (!ZYR_CHECK_TEXT(code < numLogActions && mStatus == sRecording && mMode == modeRecorder,
                        "action < numLogActions && mStatus == sRecording && mMode == modeRecorder"))
        return false;
    bool res = true;
    // The missing buffer marks the first action, so the header is written once and a recording
    // without actions has no stream at all.
    if (!mActionBuffer.getData())
    {
        res = mActionBuffer.allocate(kInitialBufferSize, MemoryBuffer::fGrowable);
        // The remaining time is taken now, not at the start of recording, which accounts for the
        // wait before the first action that the stream itself does not hold.
        mHeaderValue = mRemainingTime;
        // The stream time starts at the first action.
        mLastActionTime = mClock;
        const uint8_t version = kVersion;
        res = res && writeBytes(&version, 1) && writeBytes(&mHeaderValue, sizeof(mHeaderValue));
    }
    // The stream time advances by what is written, so the part of a gap
    // below a millisecond is kept for the next one rather than lost.
    double gap = mClock - mLastActionTime;
    // Whole minutes become one-byte items, so the rest always fits the 16-bit millisecond item. A
    // gap of 125.5 seconds gives two minute items and then 5500 ms.
    while (res && gap >= 60.0)
    {
        const uint8_t minute = lcTimeMinute;
        res = writeBytes(&minute, 1);
        gap -= 60.0;
        mLastActionTime += 60.0;
    }
    // The small addition absorbs floating-point error: a gap of 2.999999999 ms is written as 3 and
    // not cut to 2.
    const uint32_t ms = uint32_t(std::floor(gap * 1000.0 + 1e-7));
    if (res && ms >= 1)
    {
        const uint8_t item = lcTimeMs;
        const uint16_t value = uint16_t(ms);
        res = writeBytes(&item, 1) && writeBytes(&value, sizeof(value));
        // Advances by the written amount and not to mClock. After a gap of 10.4 ms, 10 are written
        // and 0.4 ms stays in the next gap, so rounding does not pile up over a battle.
        mLastActionTime += ms * 0.001;
    }
    res = res && writeBytes(&code, 1);
    return ZYR_CHECK(res);
}

// Stores one value in the width its field asks for. Going through int64_t first keeps the low bits
// of a value that is too large, so 300 in an fU8 field becomes 44, where a direct cast from double
// would be undefined.
bool AttackLog::writeField(Field field, double value)
{
    switch (field)
    {
    case fU8:
    {
        const uint8_t v = uint8_t(int64_t(value));
        return writeBytes(&v, 1);
    }
    case fI8:
    {
        const int8_t v = int8_t(int64_t(value));
        return writeBytes(&v, 1);
    }
    case fU16:
    {
        const uint16_t v = uint16_t(int64_t(value));
        return writeBytes(&v, 2);
    }
    case fI16:
    {
        const int16_t v = int16_t(int64_t(value));
        return writeBytes(&v, 2);
    }
    case fU32:
    {
        const uint32_t v = uint32_t(int64_t(value));
        return writeBytes(&v, 4);
    }
    case fF32:
    {
        const float v = float(value);
        return writeBytes(&v, 4);
    }
    // These have no single numeric value; logUnitMove and stopRecording write their bytes
    // themselves.
    case fCells:
    case fMd5:
        break;
    }
    return false;
}

// Values must come in the order of the code's fields in kCodes, as playAction reads them back by
// the same index. Fewer values than fields are allowed, which lets logUnitMove leave its cells for
// later.
bool AttackLog::record(uint8_t code, std::initializer_list<double> values)
{
    if (mStatus == sInitial)
        return true;
    if (!writeAction(code))
        return false;
    const CodeSpec& spec = kCodes[code];
    ZYR_CHECK(values.size() <= spec.numFields);
    bool res = true;
    uint32_t index = 0;
    // writeField stands before `&& res`, so the remaining fields are still attempted after one
    // fails, and the failure is kept in the result.
    for (double value : values)
        res = writeField(spec.fields[index++].field, value) && res;
    return ZYR_CHECK(res);
}

// The warning does not stop the write; the low 16 bits go out, so 65537 becomes 1. `writer` serves
// only to name the caller in the log.
uint16_t AttackLog::streamUid(int32_t uid, const char* writer) const
{
    if (uid < 0 || uid > kMaxStreamUid)
        ZYR_LOG_WARNING("AttackLog::%s: battle uid %d does not fit the stream's 16 bits; written as %u\n", writer, uid,
                        uint32_t(uint16_t(uid)));
    return uint16_t(uid);
}

bool AttackLog::logSpawnUnit(int32_t armyType, int32_t group, const Vec2& position, bool isClone)
{
    static constexpr uint8_t kByArmy[] = {lcSpawnUnit, lcSpawnReinforcement, lcSpawnMercenary, lcSpawnDailyUnit};
    uint8_t code = lcCloneUnit;
    // A clone has one code for all armies, so armyType is neither checked nor used as an index for
    // it.
    if (!isClone)
    {
        if (!ZYR_CHECK_TEXT(armyType >= 0 && armyType < 4, "armyType < numArmyTypes"))
            return false;
        code = kByArmy[armyType];
    }
    return record(code, {double(group), double(int32_t(position.x)), double(int32_t(position.y))});
}

bool AttackLog::logHitUnit(int32_t uid, float percent)
{
    // Leaves before the remainder is touched, so hits from before the recording do not leak into
    // the first recorded one.
    if (mStatus == sInitial)
        return true;
    const uint16_t streamed = streamUid(uid, "logHitUnit");
    float& carried = mHitRemainders[streamed];
    const double total = double(percent) + double(carried);
    // Only the whole part is written and the rest waits for this uid. Four hits of -0.75 write 0,
    // -1, -1 and -1, which add up to the true -3, where cutting each alone would write 0 four
    // times.
    const double whole = std::trunc(total);
    carried = float(total - whole);
    return record(lcHitUnit, {double(streamed), double(clampPercent(whole))});
}

bool AttackLog::logUnitAttack(int32_t uid)
{
    return record(lcUnitAttack, {double(streamUid(uid, "logUnitAttack"))});
}

bool AttackLog::logUnitMove(int32_t uid, const Vec2& position, const Vec2* path, int32_t pathLength, float speed)
{
    // Needed although record has the same test: record would return true without writing, and the
    // loop below would then put cells into a stream that has no header.
    if (mStatus == sInitial)
        return true;
    // A null path or a negative length counts as no path, and the destination is then (0, 0).
    const int32_t length = path ? std::clamp(pathLength, 0, 0xffff) : 0;
    const Vec2 destination = length > 0 ? path[length - 1] : Vec2(0.0f, 0.0f);
    // Speed travels in thousandths, so 1.25 is written as 1250 and playAction multiplies it back.
    // Negative speeds become 0 and the largest that can be stored is 65.535.
    const double speedValue = std::clamp(std::trunc(double(speed) * 1000.0), 0.0, 65535.0);
    if (!record(lcUnitMove, {double(streamUid(uid, "logUnitMove")), position.x, position.y, destination.x,
                             destination.y, speedValue, double(length)}))
        return false;
    bool res = true;
    for (int32_t i = 0; i < length && res; ++i)
    {
        // Each cell is two signed bytes placed right after the length, so a path of 3 points adds
        // 6 bytes. The player relies on that to find the next action.
        const int8_t cell[2] = {cellCoordinate(path[i].x), cellCoordinate(path[i].y)};
        res = writeBytes(cell, 2);
    }
    return ZYR_CHECK(res);
}

bool AttackLog::logUnitTarget(int32_t uid, int32_t targetKind, int32_t targetUid)
{
    return record(lcUnitTarget, {double(streamUid(uid, "logUnitTarget")), double(targetKind),
                                 double(streamUid(targetUid, "logUnitTarget"))});
}

// Takes whole percents, so unlike logHitUnit it carries no remainder between hits.
bool AttackLog::logHitBuilding(int32_t uid, int32_t percent)
{
    return record(lcHitBuilding, {double(streamUid(uid, "logHitBuilding")), double(clampPercent(percent))});
}

bool AttackLog::logTowerTarget(int32_t towerUid, int32_t targetUid, bool isUnit)
{
    // A tower that lost its target (-1) writes the stream's "none", 0xffff.
    const uint16_t target = targetUid == -1 ? uint16_t(kMaxStreamUid) : streamUid(targetUid, "logTowerTarget");
    return record(lcTowerTarget, {double(streamUid(towerUid, "logTowerTarget")), double(target), isUnit ? 1.0 : 0.0});
}

bool AttackLog::logTowerResetTarget(int32_t towerUid)
{
    return record(lcTowerResetTarget, {double(streamUid(towerUid, "logTowerResetTarget"))});
}

bool AttackLog::logSetUnitShield(int32_t uid, bool value)
{
    return record(lcSetUnitShield, {double(streamUid(uid, "logSetUnitShield")), value ? 1.0 : 0.0});
}

bool AttackLog::logBattleTimer(float remainingSeconds)
{
    if (mStatus == sInitial || mStatus == numStatuses)
        return true;
    // Kept before the buffer test, because the first action writes this value as the header. Until
    // that action, no timer code is needed.
    mRemainingTime = remainingSeconds;
    if (mMode != modeRecorder || mStatus != sRecording || !mActionBuffer.getData())
        return true;
    // The stream gets whole seconds, so 92.8 is written as 92, while mRemainingTime keeps the
    // fraction.
    return record(lcBattleTimer, {std::clamp(std::trunc(double(remainingSeconds)), 0.0, 65535.0)});
}

bool AttackLog::logTechUse(int32_t armyType, int32_t group, const Vec2& position)
{
    // Other armies are refused before record is reached, so they get false even when the recording
    // has not started.
    if (armyType != 0)
        return false;
    return record(lcTechUse, {0.0, double(group), double(int32_t(position.x)), double(int32_t(position.y))});
}

bool AttackLog::logTechAction(int32_t kind, int32_t uid, bool value)
{
    return record(lcTechAction, {double(kind), double(streamUid(uid, "logTechAction")), value ? 1.0 : 0.0});
}

// The values are not range-checked here. Each must fit its field's width in the code table, or
// writeField keeps only the low bits.
bool AttackLog::logTechUpdateBuff(int32_t kind, int32_t a, int32_t b, int32_t c)
{
    return record(lcTechUpdateBuff, {double(kind), double(a), double(b), double(c)});
}

bool AttackLog::logTechFinish(int32_t techUid)
{
    return record(lcTechFinish, {double(streamUid(techUid, "logTechFinish"))});
}

bool AttackLog::logRespawnUnit(int32_t uid)
{
    return record(lcRespawnUnit, {double(streamUid(uid, "logRespawnUnit"))});
}

bool AttackLog::logAnabiosisUnit(int32_t uid)
{
    return record(lcAnabiosisUnit, {double(streamUid(uid, "logAnabiosisUnit"))});
}

bool AttackLog::logUnitTargetCrit(int32_t uid)
{
    return record(lcUnitTargetCrit, {double(streamUid(uid, "logUnitTargetCrit"))});
}

bool AttackLog::logUnitStartBerserkEffect(int32_t uid)
{
    return record(lcUnitStartBerserkEffect, {double(streamUid(uid, "logUnitStartBerserkEffect"))});
}

bool AttackLog::logUnitStartQuantumEffect(int32_t uid)
{
    return record(lcUnitStartQuantumEffect, {double(streamUid(uid, "logUnitStartQuantumEffect"))});
}

bool AttackLog::logDurabilityUnit(int32_t uid, bool value)
{
    return record(lcDurabilityUnit, {double(streamUid(uid, "logDurabilityUnit")), value ? 1.0 : 0.0});
}

bool AttackLog::logAbsorbDamageUnit(int32_t uid)
{
    return record(lcAbsorbDamageUnit, {double(streamUid(uid, "logAbsorbDamageUnit"))});
}

bool AttackLog::logReactivityUnit(int32_t uid, float value)
{
    return record(lcReactivityUnit, {double(streamUid(uid, "logReactivityUnit")), double(value)});
}

bool AttackLog::logReversibilityUnit(int32_t uid)
{
    return record(lcReversibilityUnit, {double(streamUid(uid, "logReversibilityUnit"))});
}

// `value` is written as it comes, without the clamp used for percents, so it has to fit the width
// the code table gives it.
bool AttackLog::logUnitReflectDamage(int32_t uid, int32_t value)
{
    return record(lcUnitReflectDamage, {double(streamUid(uid, "logUnitReflectDamage")), double(value)});
}

bool AttackLog::logSpawnHero(int32_t heroType, const Vec2& position)
{
    return record(lcSpawnHero, {double(heroType), double(int32_t(position.x)), double(int32_t(position.y))});
}

// Limited to 0..100, where unit and building hits allow negative percents, and no remainder is
// kept.
bool AttackLog::logHitHero(int32_t uid, int32_t healthPercent)
{
    return record(lcHitHero, {double(streamUid(uid, "logHitHero")), double(std::clamp(healthPercent, 0, 100))});
}

bool AttackLog::logHeroAbility(int32_t heroUid, int32_t ability, float a, float b, float c)
{
    return record(lcHeroAbility,
                  {double(streamUid(heroUid, "logHeroAbility")), double(ability), double(a), double(b), double(c)});
}

bool AttackLog::logHeroGoToHeroPad(int32_t heroUid)
{
    return record(lcHeroGoToHeroPad, {double(streamUid(heroUid, "logHeroGoToHeroPad"))});
}

bool AttackLog::logHealEffect(int32_t uid)
{
    return record(lcHealEffect, {double(streamUid(uid, "logHealEffect"))});
}

bool AttackLog::logDefenderSpawn(int32_t heroType)
{
    return record(lcDefenderSpawn, {double(heroType)});
}

bool AttackLog::logDurabilityTower(int32_t towerUid, bool value)
{
    return record(lcDurabilityTower, {double(streamUid(towerUid, "logDurabilityTower")), value ? 1.0 : 0.0});
}

bool AttackLog::logTowerReflectDamage(int32_t towerUid, int32_t value)
{
    return record(lcTowerReflectDamage, {double(streamUid(towerUid, "logTowerReflectDamage")), double(value)});
}

bool AttackLog::logTowerStartQuantumEffect(int32_t towerUid)
{
    return record(lcTowerStartQuantumEffect, {double(streamUid(towerUid, "logTowerStartQuantumEffect"))});
}

bool AttackLog::logTowerTargetCrit(int32_t towerUid, int32_t value)
{
    return record(lcTowerTargetCrit, {double(streamUid(towerUid, "logTowerTargetCrit")), double(value)});
}

bool AttackLog::logTowerStartBerserkEffect(int32_t towerUid)
{
    return record(lcTowerStartBerserkEffect, {double(streamUid(towerUid, "logTowerStartBerserkEffect"))});
}

// Identified by hero type instead of a battle uid, so the value does not pass through streamUid.
bool AttackLog::logRestoreHero(int32_t heroType)
{
    return record(lcRestoreHero, {double(heroType)});
}

// ---- Player ----

template <class T>
T AttackLog::readValue()
{
    // A read that lacks bytes leaves the zero and the position.
    T value{};
    if (!mActionBuffer.read(&value, sizeof(T)))
        value = T{};
    return value;
}

// Returns any field as a double, which holds all these types exactly, so playAction can keep a
// payload in one array.
double AttackLog::readField(const FieldSpec& spec)
{
    // An older stream has no bytes for a newer field. The default is returned and the position
    // stays put, otherwise the following fields would be read from the wrong place.
    if (mVersion < spec.sinceVersion)
        return spec.absentValue;
    switch (spec.field)
    {
    case fU8:
        return readValue<uint8_t>();
    case fI8:
        return readValue<int8_t>();
    case fU16:
        return readValue<uint16_t>();
    case fI16:
        return readValue<int16_t>();
    case fU32:
        return readValue<uint32_t>();
    case fF32:
        return readValue<float>();
    case fCells:
    case fMd5:
        break;
    }
    return 0.0;
}

// Plays whatever is due by now. Actions with no time item between them share one time and play in
// the same call, and a long frame can release several steps at once.
void AttackLog::processReplay()
{
    if (!ZYR_CHECK_TEXT(mMode == modePlayer && mStatus == sPlaying, "mMode == modePlayer && mStatus == sPlaying"))
        return;
    while (mClock >= mNextActionTime && !mActionBuffer.isEnd())
    {
        const uint8_t code = readValue<uint8_t>();
        if (code >= numLogActions)
        {
            // Server data: reported once, and the rest of the frame waits.
            ZYR_LOG_ERROR("Unknown log action '%d'\n", int32_t(code));
            break;
        }
        if (code == lcTimeMs)
        {
            // Time items add to the previous due time, not to the clock, so the length of a frame
            // does not shift later actions.
            mNextActionTime += readValue<uint16_t>() * 0.001;
            continue;
        }
        if (code == lcTimeMinute)
        {
            mNextActionTime += 60.0;
            continue;
        }
        // A refused action has moved the position to the end of the data, so the end check after
        // the loop runs in this same call.
        if (!playAction(code))
            break;
        // The listener may have finished the battle.
        if (mStatus != sPlaying)
            return;
    }
    // Reached when the data ran out and no callback stopped the log. The listener is told to
    // finish, so that the battle does not wait for actions that cannot come.
    if (mActionBuffer.isEnd() && mStatus == sPlaying)
    {
        ZYR_REPORT("Unexpected end of replay stream!");
        if (mListener)
            mListener->onFinish();
    }
}

// Decodes the payload into `v` by the code table, then calls the matching listener method. The
// indexes used in the cases are the positions of the values in the corresponding log writer.
bool AttackLog::playAction(uint8_t code)
{
    if (code == lcTrailer)
    {
        // A mismatch is logged there and does not end the replay, so the result is not used.
        validateReplay();
        return true;
    }
    const CodeSpec& spec = kCodes[code];
    double v[kMaxFields] = {};
    // Stops at the cells, whose length is known only once the field before them has been read.
    for (uint32_t i = 0; i < spec.numFields && spec.fields[i].field != fCells; ++i)
        v[i] = readField(spec.fields[i]);
    const int8_t* cells = nullptr;
    if (code == lcUnitMove)
    {
        // Value 6 is the path length, at two bytes per cell. It is compared with the bytes left
        // before the listener gets a pointer, so a length of 10 with 12 bytes left is refused.
        const uint32_t bytes = 2 * uint32_t(v[6]);
        if (bytes > mActionBuffer.getSize() - mActionBuffer.getPos())
        {
            ZYR_LOG_WARNING("AttackLog: replay stream: a path of %u cells runs past the data; the replay ends\n",
                            uint32_t(v[6]));
            mActionBuffer.setPos(mActionBuffer.getSize());
            return false;
        }
        // Points into the buffer without copying. The position stays at the first cell during the
        // callback and moves past the path only at the end of this method.
        cells = reinterpret_cast<const int8_t*>(mActionBuffer.getData() + mActionBuffer.getPos());
    }
    ReplayListener* l = mListener;
    const auto i = [&v](uint32_t index) { return int32_t(v[index]); };
    const auto f = [&v](uint32_t index) { return float(v[index]); };
    if (l)
    {
        switch (code)
        {
        case lcSpawnUnit:
            l->onSpawnUnit(i(0), i(1), i(2));
            break;
        case lcSpawnReinforcement:
            l->onSpawnReinforcement(i(0), i(1), i(2));
            break;
        case lcSpawnMercenary:
            l->onSpawnMercenary(i(0), i(1), i(2));
            break;
        case lcHitUnit:
            l->onHitUnit(i(0), i(1));
            break;
        case lcUnitAttack:
            l->onUnitAttack(i(0));
            break;
        case lcUnitMove:
            // The stored thousandths become a speed again: 1250 gives 1.25.
            l->onUnitMove(i(0), Vec2(f(1), f(2)), Vec2(f(3), f(4)), cells, i(6), float(v[5] * 0.001));
            break;
        case lcUnitTarget:
            l->onUnitTarget(i(0), i(1), i(2));
            break;
        case lcHitBuilding:
            l->onHitBuilding(i(0), i(1));
            break;
        case lcTowerTarget:
            l->onTowerTarget(i(0), i(1), i(2) != 0);
            break;
        case lcTowerResetTarget:
            l->onTowerResetTarget(i(0));
            break;
        case lcFinish:
            l->onFinish();
            break;
        case lcSetUnitShield:
            l->onSetUnitShield(i(0), i(1) != 0);
            break;
        case lcBattleTimer:
            // Updated before the callback, so getRemainingTime already agrees with the value the
            // listener receives. Without a listener, the branch after the switch keeps it up to
            // date.
            mRemainingTime = f(0);
            l->onBattleTimer(f(0));
            break;
        case lcSpawnDailyUnit:
            l->onSpawnDailyUnit(i(0), i(1), i(2));
            break;
        case lcTechUse:
            l->onTechUse(i(0), i(1), i(2), i(3));
            break;
        case lcTechAction:
            l->onTechAction(i(0), i(1), i(2) != 0);
            break;
        case lcTechUpdateBuff:
            l->onTechUpdateBuff(i(0), i(1), i(2), i(3));
            break;
        case lcTechFinish:
            l->onTechFinish(i(0));
            break;
        case lcRespawnUnit:
            l->onRespawnUnit(i(0));
            break;
        case lcAnabiosisUnit:
            l->onAnabiosisUnit(i(0));
            break;
        case lcCloneUnit:
            l->onCloneUnit(i(0), i(1), i(2));
            break;
        case lcUnitTargetCrit:
            l->onUnitTargetCrit(i(0));
            break;
        case lcUnitStartBerserkEffect:
            l->onUnitStartBerserkEffect(i(0));
            break;
        case lcUnitStartQuantumEffect:
            l->onUnitStartQuantumEffect(i(0));
            break;
        case lcDurabilityUnit:
            l->onDurabilityUnit(i(0), i(1) != 0);
            break;
        case lcAbsorbDamageUnit:
            l->onAbsorbDamageUnit(i(0));
            break;
        case lcReactivityUnit:
            l->onReactivityUnit(i(0), f(1));
            break;
        case lcReversibilityUnit:
            l->onReversibilityUnit(i(0));
            break;
        case lcUnitReflectDamage:
            l->onUnitReflectDamage(i(0), i(1));
            break;
        case lcSpawnHero:
            l->onSpawnHero(i(0), i(1), i(2));
            break;
        // The health percent is at most 100 and passed as a signed byte.
        case lcHitHero:
            l->onHitHero(i(0), int8_t(i(1)));
            break;
        case lcHeroAbility:
            l->onHeroAbility(i(0), i(1), f(2), f(3), f(4));
            break;
        case lcHeroGoToHeroPad:
            l->onHeroGoToHeroPad(i(0));
            break;
        case lcHealEffect:
            l->onHealEffect(i(0));
            break;
        case lcDefenderSpawn:
            l->onDefenderSpawn(i(0));
            break;
        case lcDurabilityTower:
            l->onDurabilityTower(i(0), i(1) != 0);
            break;
        case lcTowerReflectDamage:
            l->onTowerReflectDamage(i(0), i(1));
            break;
        case lcAbsorbDamageTower:
            l->onAbsorbDamageTower(i(0));
            break;
        case lcTowerStartQuantumEffect:
            l->onTowerStartQuantumEffect(i(0));
            break;
        case lcTowerTargetCrit:
            l->onTowerTargetCrit(i(0), i(1));
            break;
        case lcTowerStartBerserkEffect:
            l->onTowerStartBerserkEffect(i(0));
            break;
        case lcRestoreHero:
            l->onRestoreHero(i(0));
            break;
        default:
            break;
        }
    }
    else if (code == lcBattleTimer)
        mRemainingTime = f(0);
    // The listener may have stopped the log; the cells are skipped either way.
    if (cells)
        mActionBuffer.seek(int32_t(2 * uint32_t(v[6])));
    return true;
}

// Repeats the recorder's calculation from stopRecording. It must be called right after the trailer
// code was read, because the position at that moment defines both the expected size and the hashed
// range.
bool AttackLog::validateReplay()
{
    // The bytes up to and including the code 14 just read.
    const uint32_t actual = mActionBuffer.getPos();
    const uint32_t recorded = readValue<uint32_t>();
    if (recorded != actual)
        ZYR_LOG_ERROR("Recorded size '%u' not equal actual size '%u'\n", recorded, actual);
    // The extra zero byte ends the digits as a string for the error message.
    char digits[kMd5Digits + 1] = {};
    // With too few bytes left the digits become an empty string, which cannot match a computed
    // digest.
    if (!mActionBuffer.read(digits, kMd5Digits))
        digits[0] = 0;
    SimpleString<33> computed;
    tools::md5Hex(mActionBuffer.getData(), actual, computed);
    if (memcmp(digits, computed.c_str(), kMd5Digits) != 0)
    {
        ZYR_LOG_ERROR("Recorded md5 '%s' not equal actual md5 '%s'\n", digits, computed.c_str());
        return false;
    }
    // A wrong size does not return early, so a stream with both faults gets both messages in the
    // log.
    return recorded == actual;
}
}  // namespace gameAPI
