#pragma once

#include "gameAPI/logic/BaseObject/BaseObject.h"
#include "math/Vec2.h"

#include <cstdint>

namespace game_logic::decorations
{
class Decoration;
}

namespace gameAPI
{
// A purely cosmetic object the player buys for crystals and places on the
// own base: a flag, an idol, a monument. It takes cells but has no level, no
// process and no drone. The star base's registry owns every decoration.
// Main thread only.
class Decoration : public BaseObjectUID
{
public:
    // The flags come first, Russia's and then the others in the order of
    // their three-letter country codes.
    enum Type : int32_t
    {
        dtFlagRus,
        dtFlagAUS,
        dtFlagBLR,
        dtFlagBRA,
        dtFlagCAN,
        dtFlagDEU,
        dtFlagDNK,
        dtFlagFRA,
        dtFlagGBR,
        dtFlagIDN,
        dtFlagIND,
        dtFlagJPN,
        dtFlagKAZ,
        dtFlagKOR,
        dtFlagMYS,
        dtFlagSGP,
        dtFlagSWE,
        dtFlagUKR,
        dtFlagUSA,
        dtFlagVNM,
        dtAncientIdol_1,
        dtAncientIdol_2,
        dtAncientIdol_3,
        dtAncientIdol_4,
        dtAncientIdol_5,
        dtAtomium,
        dtBones,
        dtOldSpaceship,
        numDecorationTypes,
    };

    // `uid` 0 takes the next id. Registers with the star base.
    Decoration(uint32_t uid, StarBase* starBase, int32_t type);
    // Leaves the registry.
    ~Decoration() override;

    ObjectType getObjectType() const override { return otDecoration; }
    bool hasDrone() const override { return false; }
    int32_t droneUID() const override { return -1; }

    // ---- Creation: each answers the new decoration or null ----
    // Within the type's limit and for its price ("decoration_buy").
    static Decoration* buy(int32_t type, StarBase* starBase, const Vec2& cell);
    // The tutorial's: no limit, no price ("decoration_set").
    static Decoration* tutorCreate(int32_t type, StarBase* starBase, const Vec2& cell);
    // From a profile record (outside input); nothing is sent.
    static Decoration* createFromInfo(const game_logic::decorations::Decoration* info, StarBase* starBase);
    static void destroy(Decoration* decoration);

    // ---- Type table and configuration ----
    static const char* getTypeName(int32_t type);    // "" with a report past the table
    static int32_t getTypeByName(const char* name);  // numDecorationTypes, reported, when unknown
    static int32_t getSize(int32_t type);            // footprint side in cells; 0, reported, past the table
    static int32_t toProtocolType(int32_t type);
    static int32_t fromProtocolType(int32_t protocolType);
    // How many of the type a headquarters level allows: the entry of the
    // level, the last one past the array's end; 0 for a level below 0.
    static int32_t getMaxCount(int32_t type, int32_t headquartersLevel);
    static int32_t getCostCrystals(int32_t type);

    int32_t getDecorationType() const { return mType; }
    const Vec2& getPosition() const { return mPosition; }
    // Sets the cell without any check or action.
    void placeAt(const Vec2& cell) { mPosition = cell; }
    // False, nothing sent, within the same whole cell.
    bool setPosition(const Vec2& cell);
    bool devSetPosition(const Vec2& cell);
    bool canSell() const { return true; }
    // Both tell the scripts and delete this object; sell refunds a share.
    bool sell();
    bool tutorSell();

private:
    static Decoration* make(int32_t type, StarBase* starBase, const Vec2& cell, int32_t action);
    void announceSoldAndDelete();

    int32_t mType;
    Vec2 mPosition{0, 0};
    bool mRegistered = false;
};
}  // namespace gameAPI
