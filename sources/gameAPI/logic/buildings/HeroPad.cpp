/*
 * Stations the clones of one hero type on a pad, keeping the pad's list and the pad UID on each
 * hero in step. takeHeroes fills the list from the inventory and markHeroes then writes the UID.
 * Loading restores this state without sending anything, while setHero and removeHero also send the
 * change as star base actions and update the power.
 */
#include "gameAPI/logic/buildings/HeroPad.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/logic/heroes/HeroesInventory.h"
#include "gameAPI/protocol/protocol.h"

#include "builds.pb.h"

namespace gameAPI
{
using protocol::NamedUniParam;
namespace
{
constexpr float kDefaultDetectionRadius = 50.0f;
}  // namespace

int32_t HeroPad::getBuildingType() const
{
    // The base kind decides the type here, not the type passed to the constructor.
    return mIsSpace ? buildings::btSpaceHeroPad : buildings::btHeroPad;
}

float HeroPad::getDetectionRadius(int32_t buildingType, int32_t level)
{
    const plist::Elem params = getLevelParams(buildingType, level);
    if (!ZYR_CHECK_TEXT(params, "params.isValid()"))
        return kDefaultDetectionRadius;
    const plist::Elem radius = plist::getElem(params, "detection_radius");
    if (!ZYR_CHECK_TEXT(radius, "speedAttr.isValid()"))
        return kDefaultDetectionRadius;
    return plist::getFloat(radius, kDefaultDetectionRadius);
}

bool HeroPad::load(const game_logic::builds::Build* info)
{
    const bool loaded = Building::load(info);
    if (!loaded)
        return loaded;
    // A record without a defender, or with one that lacks a hero type, is a normal empty pad and
    // still counts as loaded.
    if (!info->has_hero_defender())
    {
        ZYR_LOG_INFO("heroInfo.has_hero_defender = false\n");
        return loaded;
    }
    const game_logic::heroes::HeroDefender& defender = info->hero_defender();
    if (!defender.has_hero_type())
    {
        ZYR_LOG_INFO("heroInfo.has_hero_type = false\n");
        return loaded;
    }
    const int32_t heroType = Hero::typeFromProto(defender.hero_type());
    takeHeroes(heroType);
    if (!mHeroes.empty())
    {
        markHeroes(mUID);
        return loaded;
    }
    // In editor mode a missing hero is only logged; in other modes, or without a star base, it is
    // also reported. The pad still loads, but stays empty.
    if (!mStarBase || mStarBase->getMode() != StarBase::modeEditor)
        ZYR_REPORT("!\"There is no loaded hero!\"");
    ZYR_LOG_ERROR("set hero DEFENDER failed, hero isn't valide or not loaded( type = %d)\n", heroType);
    return loaded;
}

void HeroPad::takeHeroes(int32_t heroType)
{
    mHeroes.clear();
    if (mStarBase)
        mHeroes = mStarBase->getHeroesInventory().getHeroesByType(heroType);
}

void HeroPad::markHeroes(uint32_t uid)
{
    for (const std::shared_ptr<Hero>& hero : mHeroes)
        hero->setHeroPadUID(uid, mIsSpace);
}

int32_t HeroPad::getHeroType() const
{
    // All listed clones were fetched by one type, so the first can answer for the type.
    return mHeroes.empty() ? Hero::numTypes : mHeroes.front()->getType();
}

int32_t HeroPad::getHeroLevel() const
{
    return mHeroes.empty() ? 0 : mHeroes.front()->getLevel();
}

int32_t HeroPad::getHeroGrade() const
{
    return mHeroes.empty() ? 0 : mHeroes.front()->getGrade();
}

bool HeroPad::setHero(int32_t heroType)
{
    takeHeroes(heroType);
    ZYR_LOG_INFO("set hero to HeroPad( type = %d)\n", heroType);
    markHeroes(mUID);
    // Must follow takeHeroes, since the action takes its hero type from the list. If the inventory
    // has no such clone, the list is empty and no defence action is sent.
    setHeroToDefence();
    protocol::sendActionsForced(false);
    if (mStarBase)
        mStarBase->updatePower("heroes");
    return true;
}

bool HeroPad::setHeroToDefence()
{
    if (mHeroes.empty())
        return false;
    protocol::sendStarBaseAction(
        protocol::sbaHeroEnableToDefense,
        {NamedUniParam("hero_type", Hero::typeToProto(mHeroes.front()->getType())), NamedUniParam("build_id", mUID)});
    return true;
}

bool HeroPad::removeHero()
{
    if (mHeroes.empty())
        return false;
    protocol::sendStarBaseAction(protocol::sbaHeroDisableToDefense, {NamedUniParam("build_id", mUID)});
    clearHeroes();
    if (mStarBase)
        mStarBase->updatePower("heroes");
    return true;
}

void HeroPad::clearHeroes()
{
    // Must come before the list is emptied, because markHeroes reaches the heroes through it. A
    // UID of 0 replaces this pad's.
    markHeroes(0);
    mHeroes.clear();
}
}  // namespace gameAPI
