#pragma once

#include "common/SimpleArray.h"
#include "gameplay/update_logic/HeldSprite.h"
#include "gameplay/update_logic/UpdateLogic.h"
#include "math/Vec2.h"

#include <cstdint>
#include <memory>

struct GamePosition;
class Sprite;

namespace gameAPI
{
class Building;
}

// The battle side of one building on the map: it links the scene object to
// the game-state building, forwards damage and healing to the script,
// applies battle damage and records it for the replay, and keeps extra
// sprites glued to the building. Towers and hero pads build on it.
class BuildingUpdateLogic : public UpdateLogic
{
public:
    // Building logics at once, at most; the limit is one scripts respect.
    static constexpr uint32_t kMaxBuildings = 1024;
    // Sprites glued to one building, at most.
    static constexpr uint32_t kMaxSprites = 24;
    // Damage and healing at or below this reach no script.
    static constexpr float kMinAmount = 0.001f;

    // A new logic in the registry, or null (reported) when it is full.
    static std::unique_ptr<BuildingUpdateLogic> create(GamePosition* footprint);
    // Leaves the registry.
    ~BuildingUpdateLogic() override;
    void leaveRegistries() override;

    bool update(float dt) override;
    int32_t getLogicType() const override { return ltBuilding; }
    virtual bool IsAttackUnitShieldDeactivated() { return false; }
    // The script's "receiveDamage"(damage) answer; false for damage that small.
    virtual bool receiveDamage(int32_t attackerRef, float damage);
    // The script's "receiveDamage"(-amount) answer.
    virtual bool heal(float amount);
    virtual bool canUseDurabilityArtifact() { return false; }
    virtual bool isUsingArtifact(int32_t artifactType)
    {
        (void)artifactType;
        return false;
    }
    virtual int32_t getDurabilityDuration() { return 0; }
    virtual bool canDeactivateUnitShield() { return false; }
    // Battle damage to the game-state building, recorded for the replay;
    // false without a building or when it took nothing.
    virtual bool makeDamage(double damage);
    virtual bool isEmpBlocking() { return false; }
    virtual bool isHacking() { return false; }
    virtual bool hasAppeared() { return true; }
    virtual void onBuildingSet() {}

    // The game-state building while it lives in the base that was loaded
    // when it was bound: null once it was deleted or that base is gone (a new
    // search releases it while the scene still runs).
    gameAPI::Building* getBuilding() const;
    int32_t getBuildingUID() const { return mBuildingUID; }
    // Binds the building of `uid` in the loaded star base (none when absent).
    void setBuildingUID(uint32_t uid);
    bool isStateDestroyed() const;
    // The building's group, 7 without a building.
    int32_t getBuildingGroup() const;
    GamePosition* getFootprint() const { return mFootprint; }
    float getRadius() const;
    bool canSpacePlatformMove() const;

    void setNeedExternalUpdate(bool need) { mNeedExternalUpdate = need; }
    void setEnabledArtifacts(bool enabled) { mArtifactsEnabled = enabled; }
    bool areArtifactsEnabled() const { return mArtifactsEnabled; }

    // Sprites placed at the building's scene position plus the offset every
    // frame; false (reported) when the list is full.
    bool addSpriteToUpdateList(Sprite* sprite, const Vec2& offset, int16_t layerOffset, bool keepLayer, bool animate);
    void removeAllSpritesFromUpdateList();
    void removeSpriteFromUpdateList(Sprite* sprite);
    uint32_t getNumSprites() const { return mSprites.size(); }

    // Replay callbacks, told to the script.
    void replayDurability(bool value) const { callProc("replay_durability", value); }
    void replayAbsorbDamage() const { callProc("replay_absorbDamage"); }
    void replayOnHealEffect() const { callProc("replay_onHealEffect"); }
    void replayTowerStartQuantumEffect() const { callProc("replay_towerStartQuantumEffect"); }
    void replayOnTargetCrit(int32_t targetUid) const { callProc("replay_onTargetCrit", targetUid); }
    void replayOnTowerReflectionDamage(int32_t value) const { callProc("replay_onTowerReflectionDamage", value); }
    void replayOnTowerStartBerserkEffect() const { callProc("replay_onTowerStartBerserkEffect"); }
    // Told by healers after a heal.
    void onHealEffect() const { callProc("onHealEffect"); }

    // ---- The registry, in creation order until the first removal.
    static int32_t getCount();
    // Null (reported) outside 0 .. count - 1.
    static BuildingUpdateLogic* getAt(int32_t index);
    static BuildingUpdateLogic* getByObjectUID(int32_t uid);

    // ---- The registry's search near a point. A logic's distance to the
    // point is its footprint centre's squared distance less its squared
    // radius; the search is told of logics roughly nearest first, each once,
    // and asks for none whose distance lies above its limit.
    class NearSearch
    {
    public:
        // The distance past which no logic is wanted; +inf while any is.
        // It never rises during one search.
        virtual float limit() const = 0;
        // A logic with a footprint and its registry index. Whether it is a
        // live target is for the search to read: only the footprints are
        // indexed.
        virtual void visit(BuildingUpdateLogic& logic, int32_t index) = 0;

    protected:
        ~NearSearch() = default;
    };
    // Offers `search` every logic that may lie within its limit of `from`
    // (at least those; maybe more); false, offering none, when the spatial
    // search is off or the point or a footprint lies outside what it
    // indexes (beyond kSearchReach cells, or not a number): the caller then
    // walks the registry itself. The index follows the registry and the
    // footprints (watched from the logic's creation) by itself.
    static bool searchNear(const Vec2& from, NearSearch& search);
    static constexpr float kSearchReach = 4096.0f;
    // On by default; off, searchNear declines every search.
    static void setSpatialSearch(bool on);
    static bool isSpatialSearch();

protected:
    explicit BuildingUpdateLogic(GamePosition* footprint);

private:
    struct SpriteEntry
    {
        HeldSprite sprite;  // not owned; skipped once destroyed
        Vec2 offset;        // scene units, added to the building's position
        int16_t layerOffset = 0;
        bool keepLayer = false;  // the list leaves the sprite's layer alone
        bool animate = false;    // an animated sprite advanced every frame
    };

    // Not owned, and compared before any use (getBuilding); null while only placed.
    gameAPI::Building* mBuilding = nullptr;
    uint32_t mBaseGeneration = 0;  // the profile's base generation at the binding
    int32_t mBuildingUID = 0;
    // The base's count of removed buildings when mBuilding was last found
    // live; the largest value while it has not been.
    mutable uint64_t mLiveAtRemovals = UINT64_MAX;
    SimpleArray<SpriteEntry, kMaxSprites> mSprites;
    bool mNeedExternalUpdate = false;  // call the script's "externalUpdate" every frame
    bool mArtifactsEnabled = false;
    float mTimeSinceHit = 0.0f;  // seconds since the last recorded hit
    GamePosition* mFootprint;    // the scene object's, not owned
};
