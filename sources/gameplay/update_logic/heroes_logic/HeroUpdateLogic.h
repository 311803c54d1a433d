#pragma once

#include "common/SimpleArray.h"
#include "core/Event.h"
#include "gameplay/update_logic/UnitUpdateLogic.h"
#include "gameplay/update_logic/heroes_logic/HeroAbility.h"

#include <cstdint>
#include <memory>

class Entity;

// A hero on the battlefield, attacking or defending: a listed unit logic
// that also keeps the hero's type, up to three abilities it ticks while it
// fights, its EMP-block and hacking countdowns, the wall-portal effect of a
// defender, the moving draw layer and an optional 3D model. It waits for the
// battle (event 137) before it acts; every hero logic is in the hero list
// as well as in the unit list.
class HeroUpdateLogic : public UnitUpdateLogic, public event::Listener
{
public:
    static constexpr uint32_t kMaxAbilities = 3;
    static constexpr uint32_t kNumAnimationSpeeds = 16;
    static constexpr uint8_t kNoAnimation = 255;
    // The replay's EMP and hacking last until the replay clears them.
    static constexpr float kReplayEffectTime = 999.0f;
    // Hero types are `gameAPI::Hero::Type`; this one is none.
    static constexpr int32_t kNoHeroType = 3;

    static std::unique_ptr<HeroUpdateLogic> create(GamePosition* position, UnitPath* path);
    ~HeroUpdateLogic() override;
    void leaveRegistries() override;

    bool update(float dt) override;
    int32_t getLogicType() const override { return ltHero; }
    bool isHero() const override { return true; }
    void setState(int32_t state) override;
    void updateView(float dt) override;
    void onMoved() override;
    void onEvent(unsigned char id, void* data) override;

    // ---- The hero list
    static int32_t getHeroesCount();
    // Null (reported, logged) outside the list.
    static HeroUpdateLogic* getHero(int32_t index);
    static HeroUpdateLogic* getHeroByUID(int32_t uid);

    int32_t getHeroType() const { return mHeroType; }
    void setHeroType(int32_t type) { mHeroType = type; }
    bool isWaitingForBattle() const { return mWaitingForBattle; }
    bool isOnWall() const { return mOnWall; }
    void setMoving(bool moving) { mMoving = moving; }
    bool isMoving() const { return mMoving; }
    void setMovingZ(int32_t layer) { mMovingLayer = layer; }

    // ---- Abilities
    // One per type, at most three; recorded with its times in an attack.
    bool addAbility(int32_t type, int32_t level);
    uint32_t getNumAbilities() const { return mAbilities.size(); }
    // Null when the hero has none of that type.
    HeroAbility* getAbility(int32_t type) const;
    // The replay's countdowns; false without an ability of the type.
    bool setAbilityTimes(int32_t type, float firstStart, float duration, float reload);
    // A buff given by an ability; false for a bad type or when it did not take.
    bool addBuffForce(int32_t type, float value, float seconds);

    // ---- EMP and hacking
    void applyEmp(float seconds);
    void applyHacking(float seconds, float performance);
    // The replay switches: on lasts until switched off.
    void setEmpBlocked(bool on);
    void setHacked(bool on);
    void goToHeroPad() const { callProc("replay_goToHeroPad"); }

    // ---- The 3D model; every operation does nothing without one.
    // The model from the shared factory, placed at `offset` from the
    // hero's screen position; null when no model is available.
    Entity* addHeroEntity(const Vec2& offset, float scale);
    Entity* getModel() const { return mModel; }
    // The model or one of its nodes, also a flash the script took off its gun.
    bool ownsEntity(const Entity* entity) const;
    void setHeroScale(float scale);
    void startIdleAnimation();
    void startWalkAnimation();
    void startFireAnimation();
    void setMainAnimationsSpeed(float idle, float walk, float fire);
    float getAnimationSpeed(uint32_t index) const
    {
        return index < kNumAnimationSpeeds ? mAnimationSpeeds[index] : 0.0f;
    }
    int32_t getCurrentAnimation() const { return mCurrentAnimation; }
    float getModelAngle() const { return mModelAngle; }

protected:
    int32_t spriteLayer(int32_t objectLayer, int16_t layerOffset) const override;

private:
    HeroUpdateLogic(GamePosition* position, UnitPath* path);
    void destroyAbilities();
    void interruptAbilities();
    void playAnimation(uint8_t index, bool restart);
    void destroyModel();

    int32_t mHeroType = kNoHeroType;
    bool mOnWall = false;
    Entity* mModel = nullptr;  // owned with its nodes
    float mModelAngle = 0.0f;  // degrees
    float mModelOffset[3] = {-15.0f, 30.0f, 0.0f};
    uint8_t mIdleAnimation = kNoAnimation;
    uint8_t mWalkAnimation = kNoAnimation;
    uint8_t mFireAnimation = kNoAnimation;
    bool mFiring = false;
    int32_t mCurrentAnimation = -1;
    float mBlendTime = 1.5f;  // seconds
    float mAnimationSpeeds[kNumAnimationSpeeds] = {1.0f};
    float mAppliedSpeeds[kNumAnimationSpeeds] = {1.0f};
    Entity* mMuzzleFlashes[4] = {};                       // nodes of the model
    SimpleArray<HeroAbility*, kMaxAbilities> mAbilities;  // owned
    bool mMoving = false;
    int32_t mMovingLayer = 0;
    bool mWaitingForBattle = false;
};
