#pragma once

#include <cstdint>

namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameAPI
{
class StarBase;

// The landscape under the base. The player owns the default surface from
// the start, buys others for crystals and chooses which owned one the own
// base shows; a space base always shows the space surface. Lives inside its
// star base. Main thread only.
class Surfaces
{
public:
    enum Type : int32_t
    {
        surfaceDefault,
        surfaceCrystals,
        surfaceWinter,
        surfaceLava,
        // Shares the default's name and price: it has no configuration entry of its own.
        surfaceDesert,
        surfaceSpace,
        numSurfaces,
    };

    explicit Surfaces(StarBase* starBase);

    bool canPurchase(int32_t type) const;
    bool isPurchased(int32_t type) const;  // false, reported, past the table
    bool canSetSurface(int32_t type) const { return isPurchased(type); }
    // Pays the type's price and tells the server; the choice stays.
    bool purchase(int32_t type);
    int32_t getCurrentSurfaceType() const { return mCurrent; }
    int32_t getCurrentSurfaceTypeForLoad(bool space) const { return space ? surfaceSpace : mCurrent; }
    // An owned surface only; tells the server.
    bool setCurrentSurfaceType(int32_t type);
    // Owned without any check: a bought offer grants it.
    void markPurchased(int32_t type);
    bool isNewYear() const;

    // The star-base record's choice and owned ids (outside input): values
    // past the table are reported and ignored; owned flags are only set.
    bool load(const game_logic::profile_data::ProfileData* profile);

    static const char* getTypeName(int32_t type);  // "" with a report past the table
    // The first type of the name, so never the desert; numSurfaces, reported, when unknown.
    static int32_t getTypeByName(const char* name);
    // "cost" of the type's key in "backgrounds"; 0, reported, past the table.
    static int32_t getCostCrystals(int32_t type);

private:
    int32_t mCurrent = surfaceDefault;
    bool mPurchased[numSurfaces] = {true, false, false, false, false, false};
    StarBase* mStarBase;
};
}  // namespace gameAPI
