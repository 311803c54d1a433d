#pragma once

#include "gameAPI/protocol/ProtocolKinds.h"
#include "gameplay/update_logic/techs_logic/TechUpdateLogic.h"

#include <cstdint>

class GameSound;

// The ten battle technologies. The five strikes act on the defender's
// targets (buildings and defending heroes the script adds); the four area
// effects buff the attacker's units inside their range; the teleport opens
// a spawn zone on the map. While a replay is played, the effects that the
// record already holds do nothing (the teleport still runs).
namespace techs_logic
{
// The shared looped sound of one technology kind (EMP strike, hacking): the
// first strike that runs starts it, the last one to end fades it out.
struct TechLoopSound
{
    const char* name;
    int32_t count = 0;           // running strikes with targets
    GameSound* sound = nullptr;  // one reference, or none

    // A strike starts: the loop comes with the first.
    void enter();
    // A running strike ends: the last one fades the loop out over 0.4 s.
    void leave();
    // A strike that has not ended goes away: its share of the count goes,
    // and the loop stops only when no strike runs any more.
    void drop();
    void stop();
};
TechLoopSound& empLoop();
TechLoopSound& hackingLoop();

// ---- Strikes on the defender

// The rocket strike: every counting target takes its rate x damage at the end.
// In the defense mode it hits the attacking units within its range instead.
class AirStrikeUpdateLogic : public TechUpdateLogicForDefensers
{
public:
    void setLevel(int32_t level) override;
    // Ignored in the defense mode.
    bool addTarget(int32_t luaRef) override;
    void end() override;
    int32_t getTechType() const override { return gameAPI::techs::ttAirStrike; }
    float getDamage() const { return mDamage; }

protected:
    friend class TechUpdateLogic;
    explicit AirStrikeUpdateLogic(GamePosition* footprint) : TechUpdateLogicForDefensers(footprint) {}

private:
    float mDamage = 0.0f;
    TechRatesTable mRates;
};

// The earthquake: each target is hit once, in the first update after it was
// added or at the end (which runs in a replay too).
class EarthquakeUpdateLogic : public TechUpdateLogicForDefensers
{
public:
    void setLevel(int32_t level) override;
    bool updateTech(float dt) override;
    void end() override;
    int32_t getTechType() const override { return gameAPI::techs::ttEarthQuake; }
    int32_t getProcessed() const { return mProcessed; }

protected:
    friend class TechUpdateLogic;
    explicit EarthquakeUpdateLogic(GamePosition* footprint) : TechUpdateLogicForDefensers(footprint) {}

private:
    void process();

    float mDamage = 0.0f;
    TechRatesTable mRates;
    int32_t mProcessed = 0;
};

// The EMP strike: blocks its tower and hero targets at the start and deals
// a share of their maximum health in ticks over its live time.
class EmpStrikeUpdateLogic : public TechUpdateLogicForDefensers
{
public:
    ~EmpStrikeUpdateLogic() override;
    void setLevel(int32_t level) override;
    bool updateTech(float dt) override;
    void start() override;
    void end() override;
    int32_t getTechType() const override { return gameAPI::techs::ttEMPBlock; }
    // A tower, not destroyed, not upgrading, not hacked.
    bool isValidTarget(UpdateLogic* logic) override;
    int32_t getTicksLeft() const { return mTicksLeft; }
    int32_t getTicksTotal() const { return mTicksTotal; }

protected:
    friend class TechUpdateLogic;
    explicit EmpStrikeUpdateLogic(GamePosition* footprint) : TechUpdateLogicForDefensers(footprint) {}

private:
    int32_t mTicksLeft = 0;
    int32_t mTicksTotal = 0;
    float mDamage = 0.0f;
    TechRatesTable mRates;
    bool mInLoop = false;  // counted in the shared loop and not ended yet
};

// The dirty bomb: an impact tick a second after its first update, then the
// damage per second; defending heroes enter and leave its target list. In
// the defense mode it lives 2 s and hits every attacking unit at its end.
class DurtyBombUpdateLogic : public TechUpdateLogicForDefensers
{
public:
    static constexpr float kDefenseLiveTime = 2.0f;

    void setLevel(int32_t level) override;
    bool updateTech(float dt) override;
    void start() override;
    void end() override;
    float getImpactDamage() const { return mImpactDamage; }
    int32_t getTechType() const override { return gameAPI::techs::ttDurtyBomb; }

protected:
    friend class TechUpdateLogic;
    explicit DurtyBombUpdateLogic(GamePosition* footprint) : TechUpdateLogicForDefensers(footprint) {}

private:
    void tick();
    void reviewHeroes();

    float mImpactDamage = 0.0f;
    float mDamagePerSecond = 0.0f;
    float mTickTimer = 1.0f;
    bool mFirstTick = true;
    TechRatesTable mRates;
    bool mHeroInside[3] = {false, false, false};
};

// The hacking: turns its tower targets against their own base for the live time.
class HackingUpdateLogic : public TechUpdateLogicForDefensers
{
public:
    ~HackingUpdateLogic() override;
    void setLevel(int32_t level) override;
    bool updateTech(float dt) override;
    void start() override;
    void end() override;
    int32_t getTechType() const override { return gameAPI::techs::ttHacking; }
    // A tower, not destroyed, not upgrading, not EMP-blocked.
    bool isValidTarget(UpdateLogic* logic) override;
    float getPerformance() const { return mPerformance; }

protected:
    friend class TechUpdateLogic;
    explicit HackingUpdateLogic(GamePosition* footprint) : TechUpdateLogicForDefensers(footprint) {}

private:
    float mPerformance = 0.0f;
    TechRatesTable mRates;
    bool mInLoop = false;
};

// ---- Help for the attacker

// The kinetic armour: a one-time absorbing shield for the attackers inside.
class KineticArmorUpdateLogic : public TechUpdateLogic
{
public:
    void setLevel(int32_t level) override;
    void start() override;
    void end() override {}
    int32_t getTechType() const override { return gameAPI::techs::ttKineticArmor; }

protected:
    friend class TechUpdateLogic;
    explicit KineticArmorUpdateLogic(GamePosition* footprint) : TechUpdateLogic(footprint) {}

private:
    float unitRate(UnitUpdateLogic* unit) const;
};

// The fury: a damage buff while inside.
class FuryUpdateLogic : public TechUpdateLogicForAttackers
{
public:
    ~FuryUpdateLogic() override;
    void setLevel(int32_t level) override;
    bool updateTech(float dt) override;
    void start() override;
    void end() override;
    int32_t getTechType() const override { return gameAPI::techs::ttFury; }

protected:
    friend class TechUpdateLogic;
    explicit FuryUpdateLogic(GamePosition* footprint) : TechUpdateLogicForAttackers(footprint) {}

private:
    float mDamagePerSecond = 0.0f;
};

// The nano heal: marks the units inside; the last one made heals every
// marked unit once a second. In the defense mode it repairs the buildings
// within its range instead, frame by frame.
class NanoHealUpdateLogic : public TechUpdateLogicForAttackers
{
public:
    ~NanoHealUpdateLogic() override;
    void setLevel(int32_t level) override;
    bool updateTech(float dt) override;
    void start() override;
    void end() override;
    int32_t getTechType() const override { return gameAPI::techs::ttNanoHeal; }
    // The UID of the heal that heals (-1 at start) and the shared timer.
    static int32_t getHealDriver();
    static float getHealTimer();
    float getHealPerSecond() const { return mHealPerSecond; }

protected:
    friend class TechUpdateLogic;
    explicit NanoHealUpdateLogic(GamePosition* footprint);

private:
    float mHealPerSecond = 0.0f;
};

// The energy shield: full protection for the first units inside, up to its capacity.
class EnergyShieldUpdateLogic : public TechUpdateLogicForAttackers
{
public:
    ~EnergyShieldUpdateLogic() override;
    void setLevel(int32_t level) override;
    bool updateTech(float dt) override;
    void start() override;
    void end() override;
    int32_t getTechType() const override { return gameAPI::techs::ttEnergyShield; }
    int32_t getCapacity() const { return mCapacity; }

protected:
    friend class TechUpdateLogic;
    explicit EnergyShieldUpdateLogic(GamePosition* footprint) : TechUpdateLogicForAttackers(footprint) {}

private:
    int32_t mCapacity = 0;
};

// The teleport: a spawn zone on the map that takes a number of unit places.
class TeleportUpdateLogic : public TechUpdateLogic
{
public:
    ~TeleportUpdateLogic() override;
    void setLevel(int32_t level) override;
    bool updateTech(float dt) override;
    void start() override;
    void end() override;
    void forceEnd() override;
    int32_t getTechType() const override { return gameAPI::techs::ttTeleport; }

    // The touch spawning took `n` places; at none left the teleport ends.
    void takePlaces(int32_t n);
    int32_t getCapacityLeft() const { return mCapacityLeft; }
    int32_t getCapacityTotal() const { return mCapacityTotal; }
    bool isClosed() const { return mClosed; }
    bool isActive() const { return mActive; }
    // The map's placement check.
    static bool isCanPlaceTeleportHere(const Vec2& cell, float radius);
    // Places the current spawn type of the touch input needs.
    static int32_t placesNeeded();

protected:
    friend class TechUpdateLogic;
    explicit TeleportUpdateLogic(GamePosition* footprint) : TechUpdateLogic(footprint) {}

private:
    void close();

    int32_t mCapacityLeft = 0;
    int32_t mCapacityTotal = 1;
    bool mClosed = false;
    bool mActive = true;
};
}  // namespace techs_logic
