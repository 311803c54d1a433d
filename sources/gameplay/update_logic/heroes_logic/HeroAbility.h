#pragma once

#include <cstdint>
#include <memory>

class HeroUpdateLogic;

// One battle ability of a hero, fired by its own countdowns while the hero
// fights: the first start after the battle begins, then one start every
// reload, each active for its duration. The numbers come from the heroes
// config's "abilities" entry of the ability's name; the effect is scaled by
// the hero's hacking performance at the moment it starts.
class HeroAbility
{
public:
    // The countdowns before any set-up: nothing starts for this long.
    static constexpr float kUnsetCountdown = 1000.0f;

    // Null (logged, reported) for a type outside 0..2.
    static std::unique_ptr<HeroAbility> create(int32_t type, HeroUpdateLogic* owner);
    virtual ~HeroAbility() = default;
    HeroAbility(const HeroAbility&) = delete;
    HeroAbility& operator=(const HeroAbility&) = delete;

    // Reads the ability's config entry; false, nothing changed, without one.
    virtual bool setup(int32_t level);
    // One tick of `dt` seconds; true while the effect is active.
    bool update(float dt, float performance);
    // Ends an active phase early and starts the reload again.
    void interrupt();
    // The replay's recorded countdowns.
    void setTimes(float firstStart, float duration, float reload);

    int32_t getType() const { return mType; }
    bool isActive() const { return mActive; }
    bool isStarted() const { return mStarted; }
    float getFirstStartCountdown() const { return mFirstStartCountdown; }
    float getReloadCountdown() const { return mReloadCountdown; }
    float getDuration() const { return mDuration; }
    float getRemainingFirstStart() const { return mRemainingFirstStart; }
    float getReloadTimer() const { return mReloadTimer; }
    float getRemainingActiveTime() const { return mRemainingActiveTime; }
    int32_t getLevel() const { return mLevel; }

protected:
    HeroAbility(int32_t type, HeroUpdateLogic* owner);
    // The effect begins, scaled by `performance` (1.0 when not hacked).
    virtual void onStart(float performance) = 0;
    // Every kind's effect ends by itself (buff time, counted shots).
    virtual void onEnd() {}

    int32_t mType;
    bool mActive = false;
    bool mStarted = false;
    HeroUpdateLogic* mOwner;  // not owned
    float mFirstStartCountdown = kUnsetCountdown;
    float mReloadCountdown = kUnsetCountdown;
    float mDuration = 0.0f;
    float mRemainingFirstStart = kUnsetCountdown;
    float mReloadTimer = kUnsetCountdown;
    float mRemainingActiveTime = 0.0f;
    int32_t mLevel = 0;
};

// The tank's ability: a damage-absorbing buff of a share of its health.
class FullShieldAbility : public HeroAbility
{
public:
    explicit FullShieldAbility(HeroUpdateLogic* owner);
    bool setup(int32_t level) override;
    float getShieldPercent() const { return mShieldPercent; }

private:
    void onStart(float performance) override;
    float mShieldPercent = 0.0f;
};

// The killer's ability: the scripts fire a number of shots with a raised
// damage coefficient.
class CriticalDamageAbility : public HeroAbility
{
public:
    explicit CriticalDamageAbility(HeroUpdateLogic* owner);
    bool setup(int32_t level) override;
    float getDamageCoef() const { return mDamageCoef; }
    int32_t getShotsCount() const { return mShotsCount; }

private:
    void onStart(float performance) override;
    float mDamageCoef = 0.0f;
    int32_t mShotsCount = 0;
};

// The healer's ability: a share of their health back to the friends in its
// radius, and for a defender to the buildings there too.
class HealingAbility : public HeroAbility
{
public:
    explicit HealingAbility(HeroUpdateLogic* owner);
    bool setup(int32_t level) override;
    float getRadius() const { return mRadius; }  // map cells
    float getHpRecoverPercent() const { return mHpRecoverPercent; }

private:
    void onStart(float performance) override;
    float mRadius = 1.0f;
    float mHpRecoverPercent = 0.0f;
};
