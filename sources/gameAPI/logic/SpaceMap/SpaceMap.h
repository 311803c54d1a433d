#pragma once

#include "common/SimpleString.h"
#include "core/plist/PlistAccess.h"
#include "math/Vec2.h"

#include <cstdint>
#include <string>
#include <vector>

namespace game_logic::profile_data
{
class ProfileData;
}

namespace gameAPI
{
class StarBase;

// The galaxy map of the own ground base: the other players' space bases the
// profile lists (field 102), each placed in one of eight sectors at a spot
// that the file "sm.plist" (writable storage 1) keeps per player from one
// start to the next, so that a base keeps its place while new ones spread
// evenly over the sectors. The file is keyed by the CRC-32 of the player id
// ("%08x"); its children's names are only compared, never used as paths.
class SpaceMap
{
public:
    static constexpr int32_t kNumSectors = 8;
    static constexpr const char* kFileName = "sm.plist";

    struct Item
    {
        std::string playerName;
        SimpleString<64> playerId;
        uint64_t expiredTimeStamp = 0;  // server seconds
        int32_t antimatter = 0;
        SimpleString<64> matchId;
        int32_t sector = 0;  // 0..7
        Vec2 posInSector;    // each coordinate in 0..1
    };

    explicit SpaceMap(StarBase* starBase);
    virtual ~SpaceMap();
    SpaceMap(const SpaceMap&) = delete;
    SpaceMap& operator=(const SpaceMap&) = delete;

    // The items of the profile's records, in order (one with an empty
    // player id is reported and dropped), the new-point notice from their
    // seen flags, and in own mode their places. False for no profile.
    bool load(const game_logic::profile_data::ProfileData* profile);

    int32_t getItemsCount() const { return int32_t(mItems.size()); }
    // A bad index is reported and answers "", 0 or (0, 0).
    const char* getPlayerName(int32_t index) const;
    const char* getPlayerId(int32_t index) const;
    uint64_t getExpiredTimeStamp(int32_t index) const;
    int32_t getAntimatterCount(int32_t index) const;
    const char* getMatchId(int32_t index) const;
    int32_t getSectorId(int32_t index) const;
    Vec2 getPosInSector(int32_t index) const;
    // Some listed base has not been seen yet.
    bool hasNewMapPointNotif() const { return mNewPointNotif; }
    // Clears the notice and tells the server ("see_space_map"), once while it is set.
    void sendGalaxyMapHaveSeen();
    // The player id of the item after the one with `playerId`, the first
    // after the last; "" with a report for an id that no item has.
    const char* getNextPlayerId(const char* playerId) const;

    // The file's key of a player id: its CRC-32 as eight lowercase hex digits.
    static SimpleString<16> keyOf(const char* playerId);
    // The remembered places of the file's bytes: a dictionary, empty (with
    // one warning naming the file) when they do not read as one. The caller
    // destroys it.
    static plist::Element* readPlaces(const void* data, uint32_t size);
    // Gives every item its place: the one `places` remembers for its key,
    // else a new one in the least filled sector from a random start, which
    // `places` then remembers; children of players no longer listed are
    // removed. True when `places` changed.
    static bool layoutItems(std::vector<Item>& items, plist::Elem places);

private:
    const Item* itemAt(int32_t index) const;
    // The places from the file and back to it (whole, text form) when changed.
    void layout();

    StarBase* mStarBase;
    std::vector<Item> mItems;
    bool mNewPointNotif = false;
};
}  // namespace gameAPI
