#pragma once

#include "core/MemoryBuffer.h"
#include "core/Vary.h"
#include "gameAPI/logic/attack/AttackLogCodes.h"
#include "math/Vec2.h"

#include <cstdint>
#include <unordered_map>

namespace gameAPI
{
// A battle as a compact stream of timed actions (layouts in AttackLogCodes.h),
// in one of two modes. The recorder appends every accepted battle event and
// sends the bytes written since the last send as an "attack_log" action about
// once a second; its end writes a trailer with the stream's size and MD5. The
// player reads a recorded stream on its own clock and hands each action to
// its listener. Both run on update queue 14. A log serves one battle and is
// never reused. Main thread only.
class AttackLog : public Vary
{
public:
    enum Mode : int32_t
    {
        modeRecorder,
        modePlayer,
        numModes,  // not set
    };
    enum Status : int32_t
    {
        sInitial,
        sRecording,
        sPlaying,
        sStopped,
        numStatuses,  // not set
    };

    // Receives a played stream's actions, in stream order. `onUnitMove`'s
    // cells point into the stream and live only during the call.
    class ReplayListener
    {
    public:
        virtual void onSpawnUnit(int32_t group, int32_t x, int32_t y) = 0;
        virtual void onSpawnReinforcement(int32_t group, int32_t x, int32_t y) = 0;
        virtual void onSpawnMercenary(int32_t group, int32_t x, int32_t y) = 0;
        virtual void onSpawnDailyUnit(int32_t group, int32_t x, int32_t y) = 0;
        virtual void onCloneUnit(int32_t group, int32_t x, int32_t y) = 0;
        virtual void onHitUnit(int32_t uid, int32_t percent) = 0;
        virtual void onRespawnUnit(int32_t uid) = 0;
        virtual void onAnabiosisUnit(int32_t uid) = 0;
        virtual void onDurabilityUnit(int32_t uid, bool value) = 0;
        virtual void onDurabilityTower(int32_t uid, bool value) = 0;
        virtual void onAbsorbDamageTower(int32_t uid) = 0;
        virtual void onAbsorbDamageUnit(int32_t uid) = 0;
        virtual void onReactivityUnit(int32_t uid, float value) = 0;
        virtual void onReversibilityUnit(int32_t uid) = 0;
        virtual void onUnitAttack(int32_t uid) = 0;
        virtual void onUnitMove(int32_t uid, const Vec2& position, const Vec2& destination, const int8_t* cells,
                                int32_t pathLength, float speed) = 0;
        virtual void onUnitTarget(int32_t uid, int32_t targetKind, int32_t targetUid) = 0;
        virtual void onUnitTargetCrit(int32_t uid) = 0;
        virtual void onTowerTargetCrit(int32_t uid, int32_t value) = 0;
        virtual void onUnitStartBerserkEffect(int32_t uid) = 0;
        virtual void onTowerStartBerserkEffect(int32_t uid) = 0;
        virtual void onUnitStartQuantumEffect(int32_t uid) = 0;
        virtual void onUnitReflectDamage(int32_t uid, int32_t value) = 0;
        virtual void onTowerReflectDamage(int32_t uid, int32_t value) = 0;
        virtual void onTowerStartQuantumEffect(int32_t uid) = 0;
        virtual void onSetUnitShield(int32_t uid, bool value) = 0;
        virtual void onRestoreHero(int32_t heroType) = 0;
        virtual void onSpawnHero(int32_t heroType, int32_t x, int32_t y) = 0;
        virtual void onDefenderSpawn(int32_t heroType) = 0;
        virtual void onHitHero(int32_t uid, int32_t percent) = 0;
        virtual void onHeroAbility(int32_t uid, int32_t ability, float a, float b, float c) = 0;
        virtual void onHeroGoToHeroPad(int32_t uid) = 0;
        virtual void onHealEffect(int32_t uid) = 0;
        virtual void onHitBuilding(int32_t uid, int32_t percent) = 0;
        virtual void onTowerTarget(int32_t towerUid, int32_t targetUid, bool isUnit) = 0;
        virtual void onTowerResetTarget(int32_t towerUid) = 0;
        virtual void onBattleTimer(float remainingSeconds) = 0;
        virtual void onTechUse(int32_t armyType, int32_t group, int32_t x, int32_t y) = 0;
        virtual void onTechAction(int32_t kind, int32_t uid, bool value) = 0;
        virtual void onTechUpdateBuff(int32_t kind, int32_t a, int32_t b, int32_t c) = 0;
        virtual void onTechFinish(int32_t uid) = 0;
        virtual void onFinish() = 0;
        virtual ~ReplayListener() = default;
    };

    // Battle uids are 16-bit in the stream.
    static constexpr int32_t kMaxStreamUid = 0xffff;
    // Recorder: bytes the stream starts with; it grows from there.
    static constexpr uint32_t kInitialBufferSize = 8192;
    // Recorder: seconds between sends of the new bytes.
    static constexpr float kFlushInterval = 1.0f;
    // Player: the first action plays this long after the start.
    static constexpr float kPlayerStartClock = -2.0f;

    AttackLog() = default;
    // A play speed other than 1 is set back to 1 on the game's queues.
    ~AttackLog() override;

    bool initRecorder();
    // Takes a read-only copy of the recorded bytes.
    bool initPlayer(const void* data, uint32_t size);
    bool startRecording(int32_t battleSeconds);
    // Writes the end and the trailer, sends the rest and the pending actions.
    bool stopRecording();
    bool startPlaying(int32_t battleSeconds);
    bool stopPlaying();
    // Player only; not owned.
    void setListener(ReplayListener* listener);
    ReplayListener* getListener() const { return mListener; }
    // Player only: 1 to 4, applied to the game's speed when it changes.
    void setPlaySpeed(int32_t speed);
    int32_t getPlaySpeed() const { return mPlaySpeed; }

    Mode getMode() const { return mMode; }
    Status getStatus() const { return mStatus; }
    float getRemainingTime() const { return mRemainingTime; }
    double getClock() const { return mClock; }
    uint8_t getVersion() const { return mVersion; }
    bool isTimerRecorded() const { return mTimerRecorded; }
    // The stream so far: the recorded bytes, or the player's copy.
    const uint8_t* getData() const { return mActionBuffer.getData(); }
    uint32_t getDataSize() const;
    uint32_t getSentSize() const { return mSentSize; }

    bool update(float dt) override;
    void processReplay();
    // At code 14: the recorded size and MD5 against what was read.
    bool validateReplay();

    // The writers, one per battle event. True without writing while the
    // recording has not started; false when a write failed.
    // Army types 0 to 3 write codes 2, 3, 4 and 16; a clone of any army 23.
    bool logSpawnUnit(int32_t armyType, int32_t group, const Vec2& position, bool isClone);
    // The part of `percent` below a whole percent is carried into the uid's
    // next hit, so that many small hits add up to the true loss.
    bool logHitUnit(int32_t uid, float percent);
    bool logUnitAttack(int32_t uid);
    // `path`: pathLength points (null with 0), stored as cells whose
    // coordinates are cut to -127..127; the last one is the destination.
    bool logUnitMove(int32_t uid, const Vec2& position, const Vec2* path, int32_t pathLength, float speed);
    bool logUnitTarget(int32_t uid, int32_t targetKind, int32_t targetUid);
    // Building damage comes in whole percents.
    bool logHitBuilding(int32_t uid, int32_t percent);
    bool logTowerTarget(int32_t towerUid, int32_t targetUid, bool isUnit);
    bool logTowerResetTarget(int32_t towerUid);
    bool logSetUnitShield(int32_t uid, bool value);
    // Also keeps the remaining time, in either mode.
    bool logBattleTimer(float remainingSeconds);
    // Army 0 only.
    bool logTechUse(int32_t armyType, int32_t group, const Vec2& position);
    bool logTechAction(int32_t kind, int32_t uid, bool value);
    bool logTechUpdateBuff(int32_t kind, int32_t a, int32_t b, int32_t c);
    bool logTechFinish(int32_t techUid);
    bool logRespawnUnit(int32_t uid);
    bool logAnabiosisUnit(int32_t uid);
    bool logUnitTargetCrit(int32_t uid);
    bool logUnitStartBerserkEffect(int32_t uid);
    bool logUnitStartQuantumEffect(int32_t uid);
    bool logDurabilityUnit(int32_t uid, bool value);
    bool logAbsorbDamageUnit(int32_t uid);
    bool logReactivityUnit(int32_t uid, float value);
    bool logReversibilityUnit(int32_t uid);
    bool logUnitReflectDamage(int32_t uid, int32_t value);
    bool logSpawnHero(int32_t heroType, const Vec2& position);
    bool logHitHero(int32_t uid, int32_t healthPercent);
    bool logHeroAbility(int32_t heroUid, int32_t ability, float a, float b, float c);
    bool logHeroGoToHeroPad(int32_t heroUid);
    bool logHealEffect(int32_t uid);
    bool logDefenderSpawn(int32_t heroType);
    bool logDurabilityTower(int32_t towerUid, bool value);
    bool logTowerReflectDamage(int32_t towerUid, int32_t value);
    bool logTowerStartQuantumEffect(int32_t towerUid);
    bool logTowerTargetCrit(int32_t towerUid, int32_t value);
    bool logTowerStartBerserkEffect(int32_t towerUid);
    bool logRestoreHero(int32_t heroType);

private:
    // The start of every action: the header on the first, then the time
    // items for the gap since the last action, then the code.
    bool writeAction(uint8_t code);
    // A whole action: the code and its payload, laid out by the code table.
    bool record(uint8_t code, std::initializer_list<double> values);
    bool writeField(attack_log::Field field, double value);
    bool writeBytes(const void* bytes, uint32_t size);
    // The uid as the stream holds it; one past 16 bits is reported and cut.
    uint16_t streamUid(int32_t uid, const char* writer) const;
    void addRecordTime(float dt);
    void flush();

    // Reads one field of `code` with the stream's version rules.
    double readField(const attack_log::FieldSpec& spec);
    template <class T>
    T readValue();
    // Reads the payload of `code` and hands it to the listener; false when
    // the data cannot hold it (the rest of the stream is dropped).
    bool playAction(uint8_t code);

    Mode mMode = numModes;
    Status mStatus = numStatuses;
    float mHeaderValue = 0.0f;
    double mClock = 0.0;
    float mFlushTime = 0.0f;
    MemoryBuffer mActionBuffer;
    double mLastActionTime = 0.0;  // recorder: stream time written so far
    uint32_t mSentSize = 0;
    ReplayListener* mListener = nullptr;
    uint8_t mVersion = 0;
    double mNextActionTime = 0.0;
    int32_t mPlaySpeed = 1;
    bool mTimerRecorded = false;
    float mRemainingTime = 0.0f;
    // Recorder: what each uid's hits lost below a whole percent so far.
    std::unordered_map<uint16_t, float> mHitRemainders;
};
}  // namespace gameAPI
