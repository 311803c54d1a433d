#pragma once

#include "gameAPI/logic/BaseObject/BaseObject.h"
#include "math/Vec2.h"

#include <cstdint>

namespace game_logic::garbage
{
class Garbage;
}
namespace game_logic::phantom_objects
{
class PhantomObject;
}

namespace gameAPI
{
class RemoveGarbageProcess;

// Debris lying on a base that blocks its cells until the player clears it:
// asteroids, wrecks, old turrets, forests, and the phantom objects the server
// places. Clearing ordinary garbage costs a resource and takes a drone for
// the type's removal time; its end pays the object's crystals and
// experience. The star base's registry owns every garbage object; the object
// owns its removal process. Main thread only.
class Garbage : public BaseObjectUID
{
public:
    // The forest and phantom kinds have no script constant but reach scripts
    // by number like the others.
    enum Type : int32_t
    {
        gtAsteroid1,       // "asteroid1"
        gtAsteroid2,       // "asteroid2"
        gtSatellite1,      // "satellite1"
        gtSatellite2,      // "satellite2"
        gtSatellite3,      // "satellite3"
        gtShip1,           // "ship1"
        gtShip2,           // "ship2"
        gtShip3,           // "ship3"
        gtTitanWagon,      // "titan_wagon"
        gtRadioModule,     // "radio_module"
        gtOldTurret,       // "old_turret"
        gtOldPlasma,       // "old_plasma"
        gtOldTesla,        // "old_tesla"
        gtOldGenerator,    // "old_generator"
        gtForestLittle1,   // "forest_little_1"
        gtForestLittle2,   // "forest_little_2"
        gtForestLittle3,   // "forest_little_3"
        gtForestBig1,      // "forest_big_1"
        gtForestBig2,      // "forest_big_2"
        gtForestBig3,      // "forest_big_3"
        gtPhantomArmy,     // "phantom_army"
        gtPhantomRocket,   // "phantom_rocket"
        gtPhantomTitan,    // "phantom_titan"
        gtPhantomEnergy,   // "phantom_energy"
        gtPhantomHeroPad,  // "phantom_hero_pad"
        gtPhantomDronPod,  // "phantom_dron_pod"
        numGarbageTypes,
    };
    static constexpr int32_t kFirstPhantomType = gtPhantomArmy;
    static constexpr int32_t kMaxDecal = 5;

    // `uid` 0 takes the next id. Registers with the star base.
    Garbage(uint32_t uid, StarBase* starBase, int32_t type);
    // Destroys the removal process, then leaves the registry.
    ~Garbage() override;

    ObjectType getObjectType() const override { return otGarbage; }
    // A live removal holds a valid drone; its UID, else -1.
    bool hasDrone() const override;
    int32_t droneUID() const override;

    // ---- Creation: each answers the new object or null ----
    // A new object at the cell with its map object; no action is sent.
    static Garbage* create(int32_t type, StarBase* starBase, const Vec2& cell);
    // From the profile's records (outside input): bad values are reported
    // and folded or refused.
    static Garbage* createFromInfo(const game_logic::garbage::Garbage* info, StarBase* starBase);
    static Garbage* createPhantom(const game_logic::phantom_objects::PhantomObject* info, StarBase* starBase);
    // Deletes; null is ignored.
    static void destroy(Garbage* garbage);

    // ---- Type table ----
    static const char* getTypeName(int32_t type);    // "" with a report past the table
    static int32_t getTypeByName(const char* name);  // numGarbageTypes, reported, when unknown
    static int32_t toProtocolType(int32_t type);
    static int32_t getVariants(int32_t type);  // sprite variants; 1 past the table
    static bool isPhantomType(int32_t type) { return type >= kFirstPhantomType && type < numGarbageTypes; }
    // The type's removal resource (3: none), amount and time in seconds ("garbage").
    static int32_t getRemoveCostResource(int32_t type);
    static int32_t getRemoveCost(int32_t type);
    static int32_t getRemoveTimeOfType(int32_t type);
    // The sprite and decal rules for loaded values: a sprite past the type's
    // variants and a decal past 5 wrap around; 0 becomes 1.
    static int32_t normaliseSprite(int32_t type, int32_t sprite);
    static int32_t normaliseDecal(int32_t decal);

    int32_t getGarbageType() const { return mType; }
    const Vec2& getPosition() const { return mPosition; }
    void placeAt(const Vec2& cell) { mPosition = cell; }
    bool hasFallen() const { return mFallen; }
    int32_t getNumCrystals() const { return mCrystals; }
    int32_t getSprite() const { return mSprite; }
    int32_t getDecal() const { return mDecal; }
    int32_t getPhantomDronePadDroneUID() const { return mPhantomDroneUID; }
    int32_t getResourceType() const { return getRemoveCostResource(mType); }
    int32_t getResourceCount() const { return getRemoveCost(mType); }

    // ---- Removal ----
    bool canRemove() const;
    // Creates the removal process on a free drone, tells the server and pays.
    bool startRemove();
    // Cancels the removal, tells the server and refunds the configured share.
    bool cancelRemove();
    bool isRemoving() const;
    // The type's removal time; 0, reported, without a removal process.
    float getRemoveTime() const;
    float getRemoveRemainedTime() const;
    // The removal's end: pays, tells the scripts, adds experience and
    // deletes this object. False, reported, for a process not its own.
    bool onRemoveProcessFinished(RemoveGarbageProcess* process);
    // Clears at once without pay (a phantom pod's drone goes too). Deletes this object.
    void removeInstantly();
    // Tells the scripts and deletes this object; nothing is paid or sent.
    void removeSilently();
    // Once: marks as fallen and tells the server.
    bool setFallen();
    // Developer mode only: moves and tells the server.
    bool devSetPosition(const Vec2& cell);

    RemoveGarbageProcess* getRemoveProcess() const { return mRemoveProcess; }

private:
    // Tells the scripts' handler and deletes this object.
    void announceRemovedAndDelete();

    int32_t mType;
    Vec2 mPosition{0, 0};
    bool mFallen = false;
    int32_t mCrystals = 0;
    int32_t mSprite = 0;  // 1-based picture variant
    int32_t mDecal = 0;   // 1-based ground decal, 1..5
    RemoveGarbageProcess* mRemoveProcess = nullptr;
    int32_t mPhantomDroneUID = -1;  // a phantom pod's temporary drone
    bool mRegistered = false;
};
}  // namespace gameAPI
