/*
 * Keeps a registry of building logics and gives each its sprite placement, its damage handling and
 * its link to a game-state building. The constructor enters a logic in the registry and
 * leaveRegistries takes it out. A change counter follows both, and together with the footprints'
 * own counter it tells the bucket grid when it is stale. searchNear walks that grid in rings
 * around the point, and the caller must be ready for it to decline. Damage, group and destroyed
 * queries reach the game state through getBuilding, which checks the link made by setBuildingUID
 * on each call.
 */
#include "gameplay/update_logic/BuildingUpdateLogic.h"

#include "core/Assert.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/profile/profile.h"
#include "gameplay/map/GameLuaObject.h"
#include "gameplay/map/GamePosition.h"
#include "gameplay/map/Map.h"
#include "graphics/2d/AnimSprite.h"
#include "graphics/2d/Sprite.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Every building logic; removal moves the last entry into the gap.
SimpleArray<BuildingUpdateLogic*, BuildingUpdateLogic::kMaxBuildings> mBuildings;
// Health at or below which a tower's durability artifact fires.
constexpr double kDurabilityHealth = 0.1;
// A hit that leaves the percent unchanged is recorded at most this often.
constexpr float kHitRecordInterval = 1.0f;
// Group of a logic without a building.
constexpr int32_t kNoGroup = 7;
// Additions to and removals from the registry so far.
uint64_t gRegistryChanges = 0;
bool gSpatialSearch = true;

// A bucket grid over the registry's footprint centres, rebuilt when the
// registry or a watched footprint changed since. Only positions are kept:
// whether a logic is a target is read live by each search.
class FootprintGrid
{
public:
    // False when the grid cannot serve the point, and then nothing has been visited.
    bool search(const Vec2& from, BuildingUpdateLogic::NearSearch& search);

private:
    // The index is the logic's place in the registry at the rebuild. A removal can change another
    // logic's place, so entries are good only while the registry stays unchanged.
    struct Entry
    {
        BuildingUpdateLogic* logic;
        int32_t index;
    };

    // Entries hold plain pointers, so they may be followed only while this is true: a logic that
    // left since has raised the registry's count.
    bool current() const
    {
        return mBuilt && mRegistryChanges == gRegistryChanges && mFootprintChanges == GamePosition::getWatchedChanges();
    }
    void rebuild();
    // Clamped, so a point outside the grid gets the nearest edge bucket. With origin 10, cell 4
    // and 5 buckets, 19 gives floor(9 / 4) = 2, while 3 gives -2 and becomes 0. The clamp comes
    // before the cast, which keeps the value within the integer's range.
    int32_t bucketOf(float at, float origin, int32_t buckets) const
    {
        const float b = std::floor((at - origin) / mCell);
        return int32_t(std::clamp(b, 0.0f, float(buckets - 1)));
    }
    // Whether no logic in the bucket can lie at or within the limit: the
    // least distance one there can have, less what rounding may take off (so
    // that no candidate at the limit is left out), is past it.
    bool beyond(int32_t column, int32_t row, const Vec2& from, float limit) const;

    bool mBuilt = false;
    // False after a rebuild that met a footprint out of reach; searches then decline until a
    // change brings the next rebuild.
    bool mUsable = false;
    uint64_t mRegistryChanges = 0;
    uint64_t mFootprintChanges = 0;
    Vec2 mOrigin;
    float mCell = 1.0f;
    // Widens each bucket's span in the distance tests, for a centre that rounding has put in the
    // neighbouring bucket.
    float mMargin = 0.0f;
    // The largest squared radius in the grid. Taken off a bucket's squared gap, it gives a bound
    // that holds for each logic there, whatever its own radius.
    double mMaxRadius2 = 0.0;
    int32_t mColumns = 0;
    int32_t mRows = 0;
    // Bucket b holds mEntries[mStarts[b] .. mStarts[b + 1]), in registry order.
    std::vector<int32_t> mStarts;
    std::vector<Entry> mEntries;
};

FootprintGrid gGrid;

// A counting sort: collect the entries and their bounds, count them per bucket, sum the counts
// into starts, then put each entry in its place.
void FootprintGrid::rebuild()
{
    // Set before the early returns, so that a registry the grid cannot index is scanned once per
    // change and not once per search.
    mBuilt = true;
    mUsable = false;
    mRegistryChanges = gRegistryChanges;
    mFootprintChanges = GamePosition::getWatchedChanges();
    mEntries.clear();
    mStarts.clear();
    // Inverted bounds, so that the first centre sets both. Without entries they stay infinite, and
    // the return for that case comes before they are used.
    Vec2 low(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
    Vec2 high(-low.x, -low.y);
    mMaxRadius2 = 0.0;
    for (uint32_t i = 0; i < mBuildings.size(); ++i)
    {
        const GamePosition* footprint = mBuildings[i]->getFootprint();
        if (!footprint)
            continue;
        const Vec2 c = footprint->getCenterPosition();
        const float r = footprint->getRadius();
        // One footprint out of reach makes the whole grid unusable, since leaving out just that
        // one would hide its logic from the searches.
        constexpr float reach = BuildingUpdateLogic::kSearchReach;
        // Also false for NaN.
        if (!(std::fabs(c.x) <= reach && std::fabs(c.y) <= reach && std::fabs(r) <= reach))
            return;
        low = Vec2(std::min(low.x, c.x), std::min(low.y, c.y));
        high = Vec2(std::max(high.x, c.x), std::max(high.y, c.y));
        mMaxRadius2 = std::max(mMaxRadius2, double(r) * double(r));
        // Logics without a footprint are skipped, so an entry's place here can differ from its
        // registry index, which is why the index is stored.
        mEntries.push_back(Entry{mBuildings[i], int32_t(i)});
    }
    mUsable = true;
    if (mEntries.empty())
    {
        mColumns = mRows = 0;
        return;
    }
    // About two logics a bucket where they spread evenly, at most 256
    // buckets a side.
    const float width = std::max(high.x - low.x, 1.0f);
    // Both sides are at least 1, so centres in one line or on one spot still give an area to
    // divide.
    const float height = std::max(high.y - low.y, 1.0f);
    constexpr int32_t kMaxSide = 256;
    // 50 logics over 100 by 100 give sqrt(2 * 10000 / 50) = 20 and a grid of 6 by 6. For 1000
    // logics over 4000 by 1 the root is only 2.8, so 4000 / 255 = 15.7 is taken to keep the
    // columns within kMaxSide.
    mCell = std::max({std::sqrt(2.0f * width * height / float(mEntries.size())), 1.0f, width / float(kMaxSide - 1),
                      height / float(kMaxSide - 1)});
    mMargin = 0.01f * mCell + 0.01f;
    mOrigin = low;
    mColumns = std::min(int32_t(width / mCell) + 1, kMaxSide);
    mRows = std::min(int32_t(height / mCell) + 1, kMaxSide);
    std::vector<int32_t> bucketOfEntry(mEntries.size());
    // One start more than there are buckets, so that the last bucket has an end too. Counts go one
    // place further on, ready for the running sum.
    mStarts.assign(size_t(mColumns * mRows) + 1, 0);
    for (size_t e = 0; e < mEntries.size(); ++e)
    {
        const Vec2 c = mEntries[e].logic->getFootprint()->getCenterPosition();
        const int32_t b = bucketOf(c.y, mOrigin.y, mRows) * mColumns + bucketOf(c.x, mOrigin.x, mColumns);
        bucketOfEntry[e] = b;
        ++mStarts[size_t(b) + 1];
    }
    // Counts 2, 0, 3 are stored as 0, 2, 0, 3 and become 0, 2, 2, 5: bucket 1 is empty and bucket
    // 2 holds entries 2 to 4.
    for (size_t b = 1; b < mStarts.size(); ++b)
        mStarts[b] += mStarts[b - 1];
    std::vector<Entry> sorted(mEntries.size());
    // The next free slot of each bucket, a copy because it moves while mStarts must stay. Taking
    // the entries in registry order keeps that order within a bucket.
    std::vector<int32_t> fill(mStarts.begin(), mStarts.end() - 1);
    for (size_t e = 0; e < mEntries.size(); ++e)
        sorted[size_t(fill[size_t(bucketOfEntry[e])]++)] = mEntries[e];
    mEntries.swap(sorted);
}

bool FootprintGrid::beyond(int32_t column, int32_t row, const Vec2& from, float limit) const
{
    const float x0 = mOrigin.x + float(column) * mCell;
    const float y0 = mOrigin.y + float(row) * mCell;
    // The gap is 0 inside the widened span. For a column from 20 to 40 and a margin of 0.21, a
    // point at 50 has a gap of 9.79.
    const double dx = std::max({0.0f, x0 - from.x - mMargin, from.x - (x0 + mCell) - mMargin});
    const double dy = std::max({0.0f, y0 - from.y - mMargin, from.y - (y0 + mCell) - mMargin});
    const double least = dx * dx + dy * dy - mMaxRadius2;
    // A logic's distance is worked out in floats: allow for their rounding.
    const double slack = 1e-5 * (dx * dx + dy * dy + mMaxRadius2 + std::fabs(double(limit))) + 1e-6;
    // An infinite limit makes the right side infinite, so no bucket is skipped while the search
    // still wants any logic.
    return least > double(limit) + slack;
}

bool FootprintGrid::search(const Vec2& from, BuildingUpdateLogic::NearSearch& search)
{
    // Rebuilding at the search, not at each change, makes many changes between two searches cost
    // one rebuild.
    if (!current())
        rebuild();
    constexpr float reach = BuildingUpdateLogic::kSearchReach;
    if (!mUsable || !(std::fabs(from.x) <= reach && std::fabs(from.y) <= reach))
        return false;
    // No logic has a footprint to offer. The grid has no buckets then, and bucketOf needs at least
    // one to clamp to.
    if (mEntries.empty())
        return true;
    const int32_t cx = bucketOf(from.x, mOrigin.x, mColumns);
    const int32_t cy = bucketOf(from.y, mOrigin.y, mRows);
    // Enough rings to reach the farthest edge: from column 1 of 6 and row 4 of 5 that is max(1, 4,
    // 4, 0) = 4.
    const int32_t rings = std::max({cx, mColumns - 1 - cx, cy, mRows - 1 - cy});
    auto visitBucket = [&](int32_t column, int32_t row) {
        // The limit is asked anew for each bucket, because a visit may have lowered it.
        if (beyond(column, row, from, search.limit()))
            return;
        const int32_t b = row * mColumns + column;
        for (int32_t e = mStarts[size_t(b)]; e < mStarts[size_t(b) + 1]; ++e)
            search.visit(*mEntries[size_t(e)].logic, mEntries[size_t(e)].index);
    };
    // The gap from the point to a column's or a row's span, less the margin.
    auto gap = [this](float at, float origin, int32_t index) {
        const float low = origin + float(index) * mCell;
        return double(std::max({0.0f, low - at - mMargin, at - (low + mCell) - mMargin}));
    };
    // Zero when the point lies within its own bucket's span; positive when it lies outside the
    // grid and was clamped to an edge bucket.
    const double nearX = gap(from.x, mOrigin.x, cx);
    const double nearY = gap(from.y, mOrigin.y, cy);
    for (int32_t ring = 0; ring <= rings; ++ring)
    {
        // The least squared distance from the point to this ring's buckets:
        // across its rows the column gap is least at the point's column, and
        // the other way round. It only grows from ring to ring.
        double least = std::numeric_limits<double>::infinity();
        for (const int32_t row : {cy - ring, cy + ring})
            if (row >= 0 && row < mRows)
                least = std::min(least, nearX * nearX + gap(from.y, mOrigin.y, row) * gap(from.y, mOrigin.y, row));
        for (const int32_t column : {cx - ring, cx + ring})
            if (column >= 0 && column < mColumns)
                least =
                    std::min(least, nearY * nearY + gap(from.x, mOrigin.x, column) * gap(from.x, mOrigin.x, column));
        const float limit = search.limit();
        const double slack = 1e-5 * (least + mMaxRadius2 + std::fabs(double(limit))) + 1e-6;
        // Ends the search, as later rings lie no nearer. With cell 20 and the point in the middle
        // of its bucket, ring 2 is 29.79 away after the margin; 887 less a squared radius of 4 is
        // past a limit of 800.
        if (least - mMaxRadius2 > double(limit) + slack)
            break;
        const int32_t left = cx - ring;
        const int32_t right = cx + ring;
        const int32_t top = cy - ring;
        const int32_t bottom = cy + ring;
        // The rows take the ring's corners and the columns further down start one row in, so no
        // bucket is visited twice.
        for (int32_t column = std::max(left, 0); column <= std::min(right, mColumns - 1); ++column)
        {
            if (top >= 0)
                visitBucket(column, top);
            // At ring 0 top and bottom are the same row, and its bucket has just been visited.
            if (ring > 0 && bottom < mRows)
                visitBucket(column, bottom);
        }
        for (int32_t row = std::max(top + 1, 0); row <= std::min(bottom - 1, mRows - 1); ++row)
        {
            if (left >= 0)
                visitBucket(left, row);
            if (right < mColumns && ring > 0)
                visitBucket(right, row);
        }
    }
    return true;
}
}  // namespace

std::unique_ptr<BuildingUpdateLogic> BuildingUpdateLogic::create(GamePosition* footprint)
{
    if (!ZYR_CHECK(mBuildings.canAdd()))
        return nullptr;
    return std::unique_ptr<BuildingUpdateLogic>(new BuildingUpdateLogic(footprint));
}

BuildingUpdateLogic::BuildingUpdateLogic(GamePosition* footprint) : mFootprint(footprint)
{
    // Subclasses come through create (or their own creators, which check first).
    ZYR_FATAL_CHECK(mBuildings.canAdd());
    // The registry keeps this plain pointer until leaveRegistries removes it.
    mBuildings.pushBack(this);
    ++gRegistryChanges;
    if (mFootprint)
        mFootprint->watch();
}

BuildingUpdateLogic::~BuildingUpdateLogic()
{
    // In a destructor this runs the version of this class, not an override, so a subclass must
    // leave registries of its own by itself.
    leaveRegistries();
}

// May run before the destructor, which calls it again: the second time nothing is found and the
// count stays.
void BuildingUpdateLogic::leaveRegistries()
{
    const int32_t index = mBuildings.find(this);
    if (index >= 0)
    {
        mBuildings.removeAt(uint32_t(index), false);
        ++gRegistryChanges;
    }
}

bool BuildingUpdateLogic::update(float dt)
{
    mTimeSinceHit += dt;
    // The script goes first, so a footprint it moves or a sprite it lists is taken in by the loop
    // below in the same frame.
    if (mNeedExternalUpdate)
        callProc("externalUpdate", dt);
    // Without a footprint the sprites are placed around the origin, from layer 0.
    const Vec2 base = mFootprint ? mFootprint->getCenterPositionInPoints() : Vec2();
    const int32_t layer = mFootprint ? mFootprint->getZ() : 0;
    for (SpriteEntry& entry : mSprites)
    {
        // Looked up once: each look-up asks the sprites' life registry.
        Sprite* const sprite = entry.sprite.get();
        if (!sprite || !sprite->isVisible())
            continue;
        sprite->setPosition(base + entry.offset - sprite->getSize() * 0.5f);
        if (!entry.keepLayer)
            sprite->setLayer(layer + entry.layerOffset);
        if (entry.animate)
        {
            // Null when a plain sprite was listed with animate set; that is reported, and the
            // sprite is still placed.
            auto* aminSpr = dynamic_cast<AnimSprite*>(sprite);
            if (ZYR_CHECK(aminSpr))
                aminSpr->update(dt);
        }
    }
    return true;
}

bool BuildingUpdateLogic::receiveDamage(int32_t attackerRef, float damage)
{
    (void)attackerRef;
    // Written as "not greater" so that NaN is refused too.
    if (!(damage > kMinAmount))
        return false;
    return callBool("receiveDamage", damage);
}

bool BuildingUpdateLogic::heal(float amount)
{
    if (!(amount > kMinAmount))
        return false;
    return callBool("receiveDamage", -amount);
}

// The damage is applied first, and the drop and the health are read after it, so both describe the
// building as this hit left it.
bool BuildingUpdateLogic::makeDamage(double damage)
{
    gameAPI::Building* building = getBuilding();
    if (!building)
        return false;
    const bool taken = building->makeDamage(damage);
    int32_t drop = building->getLastHitPercent();
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    bool startDurability = false;
    if (building->getHealth() <= kDurabilityHealth && canUseDurabilityArtifact())
    {
        if (base)
            base->getAttackInfo().durabilityTower(mBuildingUID, true);
        // A drop of 0 becomes -1, which passes the test below without waiting for the interval.
        drop -= 1;
        startDurability = true;
    }
    // The interval thins out only the records, not the damage: hits 0.3 seconds apart that change
    // no percent are recorded at every fourth, after 1.2 seconds.
    if (taken && base && base->getAttackInfo().inBattle() && (drop != 0 || mTimeSinceHit >= kHitRecordInterval))
    {
        base->getAttackInfo().hitBuilding(mBuildingUID, drop);
        mTimeSinceHit = 0.0f;
    }
    // Called last, as nothing after it uses the building or the base, which the script may change.
    if (startDurability)
        callProc("startDurability", getDurabilityDuration());
    return taken;
}

// The cheap tests come first, and mBuilding is not followed until the base's generation and
// removal count, or a full look-up, have shown that it lives.
gameAPI::Building* BuildingUpdateLogic::getBuilding() const
{
    const gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    if (!mBuilding || !base || mBaseGeneration != gameAPI::profile::getStarBaseGeneration())
        return nullptr;
    // Target searches ask this of every building they weigh, each frame: while
    // no building has left the base since it was last found live, it still is
    // one of the base's, and only its id is compared.
    const uint64_t removals = base->getBuildingRemovals();
    if (removals == mLiveAtRemovals)
        return mBuilding->getUID() == uint32_t(mBuildingUID) ? mBuilding : nullptr;
    if (!base->isLiveBuilding(mBuilding, uint32_t(mBuildingUID)))
        return nullptr;
    // Stored only after a successful look-up; otherwise the short path above would follow a
    // pointer to a deleted building.
    mLiveAtRemovals = removals;
    return mBuilding;
}

// The uid is kept even when the base has no such building, so getByObjectUID finds this logic
// while getBuilding gives null.
void BuildingUpdateLogic::setBuildingUID(uint32_t uid)
{
    gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    mBuildingUID = int32_t(uid);
    mBuilding = base ? base->getBuildingByUID(uid) : nullptr;
    mBaseGeneration = gameAPI::profile::getStarBaseGeneration();
    mLiveAtRemovals = UINT64_MAX;
    // Last, so that an override already reaches the new building through getBuilding.
    onBuildingSet();
}

// False without a building. The test is strict: health 0.001 becomes the same float as kMinAmount
// and is not yet destroyed.
bool BuildingUpdateLogic::isStateDestroyed() const
{
    const gameAPI::Building* building = getBuilding();
    return building && float(building->getHealth()) < kMinAmount;
}

int32_t BuildingUpdateLogic::getBuildingGroup() const
{
    const gameAPI::Building* building = getBuilding();
    return building ? building->getBuildingGroup() : kNoGroup;
}

float BuildingUpdateLogic::getRadius() const
{
    return mFootprint ? mFootprint->getRadius() : 0.0f;
}

// True when each building found on the platform lies wholly within its square.
bool BuildingUpdateLogic::canSpacePlatformMove() const
{
    const gameAPI::Building* platform = getBuilding();
    if (!platform || platform->getBuildingType() != gameAPI::buildings::btSpacePlatform || !mFootprint)
    {
        ZYR_REPORT("!\"Invalid building type for check moving!\"");
        return false;
    }
    const Vec2 first = mFootprint->getPosition();
    const int32_t x0 = int32_t(first.x);
    const int32_t y0 = int32_t(first.y);
    const int32_t n = mFootprint->getSize();
    std::vector<const BuildingUpdateLogic*> carried;
    // Samples every second cell: a platform of size 6 is asked at offsets 0, 2 and 4 each way,
    // nine look-ups.
    for (int32_t i = 0; 2 * i < n; ++i)
        for (int32_t j = 0; 2 * j < n; ++j)
        {
            GameLuaObject* object = map::getObjectAt(x0 + 2 * i, y0 + 2 * j);
            const UpdateLogic* logic = object ? object->getLogic() : nullptr;
            if (!logic || logic->getLogicType() != ltBuilding)
                continue;
            const auto* building = static_cast<const BuildingUpdateLogic*>(logic);
            // A building that covers several sampled cells turns up once for each.
            if (std::find(carried.begin(), carried.end(), building) == carried.end())
                carried.push_back(building);
        }
    for (const BuildingUpdateLogic* building : carried)
    {
        const GamePosition* at = building->getFootprint();
        if (!at)
            return false;
        const Vec2 b = at->getPosition();
        const float m = float(at->getSize());
        // Edges count as inside: on a platform at 10 of size 6, a building at 14 of size 2 ends at
        // 16 and passes, while one at 15 ends at 17 and refuses the move.
        if (b.x < float(x0) || b.y < float(y0) || b.x + m > float(x0 + n) || b.y + m > float(y0 + n))
            return false;
    }
    return true;
}

bool BuildingUpdateLogic::addSpriteToUpdateList(Sprite* sprite, const Vec2& offset, int16_t layerOffset, bool keepLayer,
                                                bool animate)
{
    if (!sprite)
        return false;
    if (!ZYR_CHECK(mSprites.canAdd()))
        return false;
    // A sprite already listed is not looked for; with two entries, the later one sets its position
    // last.
    mSprites.pushBack(SpriteEntry{sprite, offset, layerOffset, keepLayer, animate});
    return true;
}

void BuildingUpdateLogic::removeAllSpritesFromUpdateList()
{
    mSprites.clear();
}

void BuildingUpdateLogic::removeSpriteFromUpdateList(Sprite* sprite)
{
    removeListedSprite(mSprites, sprite);
}

int32_t BuildingUpdateLogic::getCount()
{
    return int32_t(mBuildings.size());
}

BuildingUpdateLogic* BuildingUpdateLogic::getAt(int32_t index)
{
    if (!ZYR_CHECK(index >= 0 && index < (int)mBuildings.size()))
        return nullptr;
    return mBuildings[uint32_t(index)];
}

// The first match in registry order, so a removal can change which of two logics with one uid is
// found. Logics not yet bound have uid 0.
BuildingUpdateLogic* BuildingUpdateLogic::getByObjectUID(int32_t uid)
{
    for (BuildingUpdateLogic* logic : mBuildings)
        if (logic->mBuildingUID == uid)
            return logic;
    return nullptr;
}

bool BuildingUpdateLogic::searchNear(const Vec2& from, NearSearch& search)
{
    return gSpatialSearch && gGrid.search(from, search);
}

void BuildingUpdateLogic::setSpatialSearch(bool on)
{
    // The grid needs no clearing: its counts show at the next search whether it is still current.
    gSpatialSearch = on;
}

bool BuildingUpdateLogic::isSpatialSearch()
{
    return gSpatialSearch;
}
