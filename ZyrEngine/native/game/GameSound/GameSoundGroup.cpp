/*
 * Keeps the named groups in one sorted, owning list and decides whether another sound may join a
 * group and how loud a positioned member is. Lookups and inserts share one binary search, so the
 * list has to stay ordered by name. Joining restarts the group's delay, which updateAll counts
 * down; the same frame step moves the shared listener from which canAdd and distanceFactor
 * measure. Positions are in world units but a group's distances are not, so the shared scale
 * converts one into the other before they are compared.
 */
#include "game/GameSound/GameSoundGroup.h"

#include "core/Log.h"
#include "game/GameSound/GameSound.h"
#include "graphics/render/Render.h"
#include "graphics/render/View.h"

#include <cstring>

namespace
{
SimpleArray<GameSoundGroup*, GameSoundGroup::kMaxGroups> gGroups;  // sorted by name, owned
Vec2 gListener;                                                    // world units
float gScale = 1.0f;                                               // world scale: group units per world unit

// Index of the first group whose name is not below `name`.
uint32_t lowerBound(const char* name)
{
    uint32_t low = 0;
    uint32_t high = gGroups.size();
    while (low < high)
    {
        const uint32_t middle = (low + high) / 2;
        if (strcmp(gGroups[middle]->getName(), name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}
}  // namespace

GameSoundGroup* GameSoundGroup::create(const char* name, int32_t maxSounds, float maxDistance, float delaySeconds,
                                       float minDistance3d, float minVolume3d)
{
    // A name may have at most 31 characters. The volume range is tested in negated form so that
    // NaN, which fails every comparison, is refused too.
    if (!name || !name[0] || strlen(name) >= kNameSize || maxSounds <= 0 || maxDistance <= 0.0f ||
        !(minVolume3d >= 0.0f && minVolume3d <= 1.0f))
    {
        ZYR_LOG_ERROR("Couldn't create Game Sound Group! Invalid params!\n");
        return nullptr;
    }
    if (find(name))
    {
        ZYR_LOG_ERROR("Couldn't create Game Sound Group with name '%s' because it's already exists!\n", name);
        return nullptr;
    }
    if (!gGroups.canAdd())
    {
        ZYR_LOG_WARNING("Couldn't create Game Sound Group with name '%s'. Limit reached: '%d'!\n", name,
                        int32_t(kMaxGroups));
        return nullptr;
    }
    auto* group = new GameSoundGroup;
    group->mName = name;
    // The member array has kMaxSounds places, so a higher limit could never be reached: 40 becomes
    // 32.
    if (maxSounds > int32_t(kMaxSounds))
    {
        ZYR_LOG_WARNING("Sound limit (%d) for group '%s' is greater then global limit (%d)!\n", maxSounds, name,
                        int32_t(kMaxSounds));
        maxSounds = int32_t(kMaxSounds);
    }
    group->mMaxSounds = maxSounds;
    group->mMaxDistance = maxDistance;
    group->mDelay = delaySeconds;
    group->mMinDistance3d = minDistance3d;
    group->mMinVolume3d = minVolume3d;
    // Inserting at the lower bound keeps the order that find relies on; find has already ruled out
    // an equal name.
    gGroups.insert(gGroups.begin() + lowerBound(name), group);
    return group;
}

GameSoundGroup* GameSoundGroup::find(const char* name)
{
    if (!name)
        return nullptr;
    const uint32_t at = lowerBound(name);
    // The index is checked first, because a name sorting after every group gives the list's size.
    return at < gGroups.size() && strcmp(gGroups[at]->getName(), name) == 0 ? gGroups[at] : nullptr;
}

void GameSoundGroup::removeAll()
{
    for (GameSoundGroup* group : gGroups)
        delete group;
    gGroups.clear();
}

uint32_t GameSoundGroup::getNumGroups()
{
    return gGroups.size();
}

GameSoundGroup* GameSoundGroup::getGroup(uint32_t index)
{
    return gGroups[index];
}

bool GameSoundGroup::loadAll(plist::Elem groups)
{
    if (plist::getType(groups) != plist::tDict)
        return false;
    const uint32_t count = plist::getNumElems(groups);
    for (uint32_t i = 0; i < count; ++i)
    {
        const plist::Elem item = plist::getElemByIndex(groups, i);
        const char* name = plist::getName(item);
        // The dictionary holds whole numbers: 250 ms becomes 0.25 seconds, and a volume of 45
        // percent becomes 0.45.
        const GameSoundGroup* group = create(name, plist::getInt(plist::getElem(item, "max_sounds"), 32),
                                             float(plist::getInt(plist::getElem(item, "max_dist"), 1000)),
                                             float(plist::getInt(plist::getElem(item, "delayMs"), 0)) * 0.001f,
                                             float(plist::getInt(plist::getElem(item, "min_dist_3d"), 0)),
                                             float(plist::getInt(plist::getElem(item, "min_volume_3d"), 30)) * 0.01f);
        if (!group)
            ZYR_LOG_ERROR("Couldn't load group info with name '%s' from plist!\n", name);
    }
    return true;
}

void GameSoundGroup::setScale(float scale)
{
    // The scale is a divisor in canAdd and updateAll, so zero must never get in.
    if (ZYR_CHECK(scale > 0))
        gScale = scale;
}

float GameSoundGroup::getScale()
{
    return gScale;
}

Vec2 GameSoundGroup::getListener()
{
    return gListener;
}

void GameSoundGroup::resetListener()
{
    gListener = Vec2();
    gScale = 1.0f;
}

void GameSoundGroup::updateAll(float dt)
{
    // Without a renderer the listener stays where it is, but the delays still run.
    if (Render* render = Render::get())
    {
        const View2D* view = render->getView2D();
        const Vec2 candidate = (view->getPosition() + view->getOffset()) * (1.0f / gScale);
        const Vec2 moved = candidate - gListener;
        // The move is measured from the last accepted position, so small steps add up until they
        // pass the threshold, a distance of about 0.32.
        if (moved.x * moved.x + moved.y * moved.y > kListenerThreshold)
        {
            gListener = candidate;
            for (GameSoundGroup* group : gGroups)
                for (GameSound* sound : group->mSounds)
                    sound->set(GameSound::fApplyVolume);
        }
    }
    for (GameSoundGroup* group : gGroups)
        if (group->mDelayCountdown > 0.0f)
            group->mDelayCountdown -= dt;
}

GameSoundGroup::~GameSoundGroup()
{
    // Only the back pointers are cleared here; calling removeSound would change the array during
    // the walk.
    for (GameSound* sound : mSounds)
        sound->mGroup = nullptr;
    mSounds.clear();
}

bool GameSoundGroup::canAdd(const Vec2* position) const
{
    // The configured limit is enforced only here. addSound checks just the array's capacity, so
    // ask canAdd before joining.
    if (mDelayCountdown > 0.0f || int32_t(mSounds.size()) >= mMaxSounds)
        return false;
    if (!position)
        return true;
    const Vec2 d = *position - gListener;
    // The reach is turned into world units: 1000 at scale 0.5 reaches 2000. The edge itself counts
    // as inside.
    const float reach = mMaxDistance / gScale;
    return d.x * d.x + d.y * d.y <= reach * reach;
}

bool GameSoundGroup::addSound(GameSound* sound)
{
    if (!ZYR_CHECK(mSounds.find(sound) < 0))
        return false;
    if (!mSounds.canAdd())
    {
        ZYR_LOG_WARNING("Couldn't add sound to Game Sound Group '%s'. Limit reached: '%d'!\n", mName.c_str(),
                        int32_t(kMaxSounds));
        return false;
    }
    mSounds.pushBack(sound);
    mDelayCountdown = mDelay;
    return true;
}

void GameSoundGroup::removeSound(GameSound* sound)
{
    if (ZYR_CHECK(mSounds.find(sound) >= 0))
        mSounds.removeAt(uint32_t(mSounds.find(sound)), false);
}

float GameSoundGroup::distanceFactor(const Vec2& position) const
{
    const float d = (position - gListener).length() * gScale;
    if (d > mMaxDistance)
        return mMinVolume3d;
    // The second test also keeps the division below from a zero or negative range.
    if (d < mMinDistance3d || mMaxDistance <= mMinDistance3d)
        return 1.0f;
    // With distances 100 to 1000 and a minimum volume of 0.3, a sound at 550 is halfway: 0.3 + 0.7
    // * 0.5 = 0.65.
    return mMinVolume3d + (1.0f - mMinVolume3d) * (1.0f - (d - mMinDistance3d) / (mMaxDistance - mMinDistance3d));
}
