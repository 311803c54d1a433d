// Garbage, Decoration, Shield and Surfaces for scripts, and the star base's
// rows that create and reach them and its player services.

#include "tools/lua_support/StarBaseSupportGarbage.h"
#include "tools/lua_support/SpaceMapSupport.h"

#include "gameAPI/logic/Shield/Shield.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"

#include <iterator>

ZYR_LUA_CLASS(gameAPI::Garbage, "Garbage")
ZYR_LUA_CLASS(gameAPI::Decoration, "Decoration")
ZYR_LUA_CLASS(gameAPI::Surfaces, "Surfaces")

namespace lua_support
{
namespace
{
using gameAPI::Decoration;
using gameAPI::Garbage;
using gameAPI::Shield;
using gameAPI::StarBase;
using gameAPI::Surfaces;
using luaZyr::toLua;

luaZyr::LuaClass* gHelperClass = nullptr;

luaZyr::LuaClass& shieldClass()
{
    static luaZyr::LuaClass sClass("Shield");
    return sClass;
}

const char* textArg(lua_State* L, int index)
{
    return luaZyr::fromLua<const char*>(L, index);
}

// The object of an instance method; on the class table the method answers
// nil (there is no object), and an object that left its base raises.
template <class T>
T& placedSelf(lua_State* L)
{
    T* self = baseSelf<T>(L);
    if (!self)
        luaZyr::answerWithoutObject(L);
    return *self;
}

// ---- Garbage ----------------------------------------------------------------------

template <auto Getter>
int garbageGet(lua_State* L)
{
    return toLua(L, (placedSelf<Garbage>(L).*Getter)());
}
int garbage_getUID(lua_State* L)
{
    return toLua(L, placedSelf<Garbage>(L).getUID());
}
int garbage_getPosition(lua_State* L)
{
    return toLua(L, placedSelf<Garbage>(L).getPosition());
}
// Answers no value: the object is gone afterwards.
int garbage_removeInstantly(lua_State* L)
{
    placedSelf<Garbage>(L).removeInstantly();
    return 0;
}
int garbage_getTypeName(lua_State* L)
{
    luaZyr::LuaType<Garbage>::luaClass().checkOwnSelf(L);
    return toLua(L, Garbage::getTypeName(fromLua<int>(L, 2)));
}
int garbage_getTypeByName(lua_State* L)
{
    luaZyr::LuaType<Garbage>::luaClass().checkOwnSelf(L);
    return toLua(L, Garbage::getTypeByName(textArg(L, 2)));
}
int garbage_asGarbage(lua_State* L)
{
    return pushGarbage(L, &placedSelf<Garbage>(L));
}
int garbage_dev_setPosition(lua_State* L)
{
    Garbage& self = placedSelf<Garbage>(L);
    return toLua(L, self.devSetPosition(luaZyr::fromLua<Vec2>(L, 2)));
}

const luaL_Reg kGarbageMethods[] = {
    {"getUID", garbage_getUID},
    {"getPosition", garbage_getPosition},
    {"canRemove", garbageGet<&Garbage::canRemove>},
    {"removeInstantly", garbage_removeInstantly},
    {"startRemove", garbageGet<&Garbage::startRemove>},
    {"cancelRemove", garbageGet<&Garbage::cancelRemove>},
    {"getRemoveTime", garbageGet<&Garbage::getRemoveTime>},
    {"getRemoveRemainedTime", garbageGet<&Garbage::getRemoveRemainedTime>},
    {"hasDrone", garbageGet<&Garbage::hasDrone>},
    {"droneUID", garbageGet<&Garbage::droneUID>},
    {"isRemoving", garbageGet<&Garbage::isRemoving>},
    {"getResourceType", garbageGet<&Garbage::getResourceType>},
    {"getResourceCount", garbageGet<&Garbage::getResourceCount>},
    {"getGarbageType", garbageGet<&Garbage::getGarbageType>},
    {"getTypeName", garbage_getTypeName},
    {"getTypeByName", garbage_getTypeByName},
    {"hasFallen", garbageGet<&Garbage::hasFallen>},
    {"setFallen", garbageGet<&Garbage::setFallen>},
    {"getSprite", garbageGet<&Garbage::getSprite>},
    {"getDecal", garbageGet<&Garbage::getDecal>},
    {"getNumCrystals", garbageGet<&Garbage::getNumCrystals>},
    {"asGarbage", garbage_asGarbage},
    {"dev_setPosition", garbage_dev_setPosition},
    {"getPhantomDronePadDroneUID", garbageGet<&Garbage::getPhantomDronePadDroneUID>},
};

// ---- Decoration -------------------------------------------------------------------

int decoration_getUID(lua_State* L)
{
    return toLua(L, placedSelf<Decoration>(L).getUID());
}
int decoration_getDecorationType(lua_State* L)
{
    return toLua(L, placedSelf<Decoration>(L).getDecorationType());
}
int decoration_getPosition(lua_State* L)
{
    return toLua(L, placedSelf<Decoration>(L).getPosition());
}
int decoration_setPosition(lua_State* L)
{
    Decoration& self = placedSelf<Decoration>(L);
    return toLua(L, self.setPosition(luaZyr::fromLua<Vec2>(L, 2)));
}
int decoration_canSell(lua_State* L)
{
    return toLua(L, placedSelf<Decoration>(L).canSell());
}
int decoration_sell(lua_State* L)
{
    return toLua(L, placedSelf<Decoration>(L).sell());
}
int decoration_tutor_sell(lua_State* L)
{
    return toLua(L, placedSelf<Decoration>(L).tutorSell());
}
int decoration_asDecoration(lua_State* L)
{
    return pushDecoration(L, &placedSelf<Decoration>(L));
}
int decoration_dev_setPosition(lua_State* L)
{
    Decoration& self = placedSelf<Decoration>(L);
    return toLua(L, self.devSetPosition(luaZyr::fromLua<Vec2>(L, 2)));
}
void checkDecorationTable(lua_State* L)
{
    luaZyr::LuaType<Decoration>::luaClass().checkOwnSelf(L);
}
int decoration_getTypeByName(lua_State* L)
{
    checkDecorationTable(L);
    return toLua(L, Decoration::getTypeByName(textArg(L, 2)));
}
int decoration_getTypeName(lua_State* L)
{
    checkDecorationTable(L);
    return toLua(L, Decoration::getTypeName(fromLua<int>(L, 2)));
}
int decoration_getInfo_maxCount(lua_State* L)
{
    checkDecorationTable(L);
    const int32_t type = fromLua<int>(L, 2);
    return toLua(L, Decoration::getMaxCount(type, fromLua<int>(L, 3)));
}
int decoration_getInfo_costCrystalsCount(lua_State* L)
{
    checkDecorationTable(L);
    return toLua(L, Decoration::getCostCrystals(fromLua<int>(L, 2)));
}

const luaL_Reg kDecorationMethods[] = {
    {"getUID", decoration_getUID},
    {"getDecorationType", decoration_getDecorationType},
    {"getPosition", decoration_getPosition},
    {"setPosition", decoration_setPosition},
    {"canSell", decoration_canSell},
    {"sell", decoration_sell},
    {"tutor_sell", decoration_tutor_sell},
    {"asDecoration", decoration_asDecoration},
    {"dev_setPosition", decoration_dev_setPosition},
    {"getTypeByName", decoration_getTypeByName},
    {"getTypeName", decoration_getTypeName},
    {"getInfo_maxCount", decoration_getInfo_maxCount},
    {"getInfo_costCrystalsCount", decoration_getInfo_costCrystalsCount},
};

// ---- Shield: static queries of the configuration -----------------------------------

template <auto Query>
int shieldQuery(lua_State* L)
{
    shieldClass().checkOwnSelf(L);
    return toLua(L, Query(fromLua<int>(L, 2)));
}

const luaL_Reg kShieldMethods[] = {
    {"getInfo_shieldDurationDays", shieldQuery<Shield::getDuration>},
    {"getInfo_shieldReloadDays", shieldQuery<Shield::getConfigReloadTime>},
    {"getInfo_shieldCrystalCost", shieldQuery<Shield::getCrystalCost>},
    {"getTypeName", shieldQuery<Shield::getTypeName>},
};

// ---- Surfaces: the record of the base it was reached from ---------------------------

// Static methods work on the class table too.
int surfaces_getTypeName(lua_State* L)
{
    luaZyr::LuaType<Surfaces>::luaClass().checkOwnSelf(L);
    return toLua(L, Surfaces::getTypeName(fromLua<int>(L, 2)));
}
int surfaces_getTypeByName(lua_State* L)
{
    luaZyr::LuaType<Surfaces>::luaClass().checkOwnSelf(L);
    return toLua(L, Surfaces::getTypeByName(textArg(L, 2)));
}
int surfaces_getInfo_costCrystalsCount(lua_State* L)
{
    luaZyr::LuaType<Surfaces>::luaClass().checkOwnSelf(L);
    return toLua(L, Surfaces::getCostCrystals(fromLua<int>(L, 2)));
}
template <auto Method>
int surfacesByType(lua_State* L)
{
    Surfaces& self = placedSelf<Surfaces>(L);
    return toLua(L, (self.*Method)(fromLua<int>(L, 2)));
}
// The record's answer is not passed on.
template <auto Method>
int surfacesAct(lua_State* L)
{
    Surfaces& self = placedSelf<Surfaces>(L);
    (self.*Method)(fromLua<int>(L, 2));
    return 0;
}
int surfaces_getCurrentSurfaceType(lua_State* L)
{
    return toLua(L, placedSelf<Surfaces>(L).getCurrentSurfaceType());
}
int surfaces_getCurrentSurfaceTypeForLoad(lua_State* L)
{
    Surfaces& self = placedSelf<Surfaces>(L);
    return toLua(L, self.getCurrentSurfaceTypeForLoad(luaZyr::fromLua<bool>(L, 2)));
}
int surfaces_getInfo_isNewYear(lua_State* L)
{
    return toLua(L, placedSelf<Surfaces>(L).isNewYear());
}

const luaL_Reg kSurfacesMethods[] = {
    {"canPurchase", surfacesByType<&Surfaces::canPurchase>},
    {"isPurchased", surfacesByType<&Surfaces::isPurchased>},
    {"purchase", surfacesAct<&Surfaces::purchase>},
    {"canSetSurface", surfacesByType<&Surfaces::canSetSurface>},
    {"getCurrentSurfaceType", surfaces_getCurrentSurfaceType},
    {"getCurrentSurfaceTypeForLoad", surfaces_getCurrentSurfaceTypeForLoad},
    {"setCurrentSurfaceType", surfacesAct<&Surfaces::setCurrentSurfaceType>},
    {"getTypeName", surfaces_getTypeName},
    {"getTypeByName", surfaces_getTypeByName},
    {"getInfo_costCrystalsCount", surfaces_getInfo_costCrystalsCount},
    {"getInfo_isNewYear", surfaces_getInfo_isNewYear},
};

const luaZyr::LuaConstant kSurfaceConstants[] = {
    {"surfaceDefault", Surfaces::surfaceDefault},   {"surfaceWinter", Surfaces::surfaceWinter},
    {"surfaceCrystals", Surfaces::surfaceCrystals}, {"surfaceLava", Surfaces::surfaceLava},
    {"surfaceDesert", Surfaces::surfaceDesert},     {"surfaceSpace", Surfaces::surfaceSpace},
    {"numSurfaces", Surfaces::numSurfaces},
};

// ---- StarBase: the object's own base ------------------------------------------------

StarBase& selfBase(lua_State* L)
{
    StarBase* self = baseSelf<StarBase>(L);
    if (!self)
        luaZyr::answerWithoutObject(L);
    return *self;
}

// ---- StarBaseHelper: the current base ------------------------------------------------

void checkHelper(lua_State* L)
{
    gHelperClass->checkOwnSelf(L);
}
StarBase& helperBase(lua_State* L)
{
    checkHelper(L);
    StarBase* base = gameAPI::profile::getStarBase();
    if (!base)
        luaL_error(L, "no star base is loaded");
    return *base;
}
// The base when one is loaded, else null: these rows work without one.
StarBase* helperBaseIfAny(lua_State* L)
{
    checkHelper(L);
    return gameAPI::profile::getStarBase();
}

// The rows both classes share, over the base that `Base` fetches.
template <StarBase& (*Base)(lua_State*)>
struct Rows
{
    static int createGarbage(lua_State* L)
    {
        StarBase& base = Base(L);
        const int32_t type = fromLua<int>(L, 2);
        return pushGarbage(L, base.createGarbage(type, luaZyr::fromLua<Vec2>(L, 3)));
    }
    static int createDecoration(lua_State* L)
    {
        StarBase& base = Base(L);
        const int32_t type = fromLua<int>(L, 2);
        return pushDecoration(L, base.createDecoration(type, luaZyr::fromLua<Vec2>(L, 3)));
    }
    static int tutor_createDecoration(lua_State* L)
    {
        StarBase& base = Base(L);
        const int32_t type = fromLua<int>(L, 2);
        return pushDecoration(L, base.tutorCreateDecoration(type, luaZyr::fromLua<Vec2>(L, 3)));
    }
    static int getGarbageCount(lua_State* L) { return toLua(L, Base(L).getGarbageCount()); }
    static int getGarbageByIndex(lua_State* L)
    {
        StarBase& base = Base(L);
        return pushGarbage(L, base.getGarbageByIndex(fromLua<int>(L, 2)));
    }
    static int getSurfacesPtr(lua_State* L) { return pushBaseObject(L, &Base(L).getSurfaces()); }
};
using SelfRows = Rows<selfBase>;
using HelperRows = Rows<helperBase>;

int starBase_getDecorationsCount(lua_State* L)
{
    return toLua(L, selfBase(L).getDecorationsCount());
}
int starBase_getDecoration(lua_State* L)
{
    StarBase& base = selfBase(L);
    return pushDecoration(L, base.getDecoration(fromLua<int>(L, 2)));
}

// ---- StarBaseHelper: decorations, want-flags, shield, services ---------------------

int helper_getDecorationsCount(lua_State* L)
{
    StarBase& base = helperBase(L);
    return toLua(L, base.getDecorationsCountOfType(fromLua<int>(L, 2)));
}
int helper_getSpaceMap(lua_State* L)
{
    StarBase* base = helperBaseIfAny(L);
    return base ? pushBaseObject(L, &base->getSpaceMap()) : (lua_pushnil(L), 1);
}

int helper_getSurfacesPtr(lua_State* L)
{
    StarBase* base = helperBaseIfAny(L);
    return base ? pushBaseObject(L, &base->getSurfaces()) : (lua_pushnil(L), 1);
}

template <void (StarBase::*Set)(int32_t)>
int wantSet(lua_State* L)
{
    StarBase& base = helperBase(L);
    (base.*Set)(fromLua<int>(L, 2));
    return 0;
}
int helper_setWantResearchUnlock(lua_State* L)
{
    StarBase& base = helperBase(L);
    base.setWantResearchUnlock(int32_t(luaZyr::fromLua<unsigned int>(L, 2)));
    return 0;
}
int helper_getAndClearWantResearchUnlock(lua_State* L)
{
    return toLua(L, (unsigned int)(helperBase(L).getAndClearWantResearchUnlock()));
}
template <int32_t (StarBase::*Take)()>
int wantTake(lua_State* L)
{
    return toLua(L, (helperBase(L).*Take)());
}

template <auto Getter>
int baseGet(lua_State* L)
{
    return toLua(L, (helperBase(L).*Getter)());
}
int helper_isShieldActive(lua_State* L)
{
    return toLua(L, helperBase(L).getShield().isActive());
}
int helper_getShieldRemainedTime(lua_State* L)
{
    return toLua(L, helperBase(L).getShield().getRemainedTime());
}
int helper_getShieldFullTime(lua_State* L)
{
    return toLua(L, helperBase(L).getShield().getFullTime());
}
template <auto Method>
int shieldByType(lua_State* L)
{
    StarBase& base = helperBase(L);
    return toLua(L, (base.getShield().*Method)(fromLua<int>(L, 2)));
}

int helper_ignorePlayerInChat(lua_State* L)
{
    StarBase& base = helperBase(L);
    base.ignorePlayerInChat(textArg(L, 2));
    return 0;
}
int helper_blamePlayerInChat(lua_State* L)
{
    StarBase& base = helperBase(L);
    base.blamePlayerInChat(textArg(L, 2));
    return 0;
}
int helper_getIgnoredPlayerInChat(lua_State* L)
{
    StarBase& base = helperBase(L);
    return toLua(L, base.getIgnoredPlayerInChat(fromLua<int>(L, 2)));
}
int helper_rateIsNeedShowPopup(lua_State* L)
{
    const StarBase* base = helperBaseIfAny(L);
    return toLua(L, base && base->rateIsNeedShowPopup());
}
int helper_rateOnShowPopup(lua_State* L)
{
    if (StarBase* base = helperBaseIfAny(L))
        base->rateOnShowPopup();
    return 0;
}
int helper_rateOnPopupCloseWithoutAction(lua_State* L)
{
    if (StarBase* base = helperBaseIfAny(L))
        base->rateOnPopupCloseWithoutAction();
    return 0;
}
int helper_hudAnalytics(lua_State* L)
{
    if (StarBase* base = helperBaseIfAny(L))
    {
        const char* eventType = textArg(L, 2);
        base->hudAnalytics(eventType, textArg(L, 3));
    }
    return 0;
}
template <void (StarBase::*Mark)()>
int seen(lua_State* L)
{
    (helperBase(L).*Mark)();
    return 0;
}
}  // namespace

int pushGarbage(lua_State* L, Garbage* garbage)
{
    return pushPlacedObject(L, luaZyr::LuaType<Garbage>::luaClass(), garbage, PlacedKind::garbage,
                            garbage ? garbage->getUID() : 0);
}

int pushDecoration(lua_State* L, Decoration* decoration)
{
    return pushPlacedObject(L, luaZyr::LuaType<Decoration>::luaClass(), decoration, PlacedKind::decoration,
                            decoration ? decoration->getUID() : 0);
}

void appendStarBaseGarbageRows(std::vector<luaL_Reg>& rows)
{
    const luaL_Reg own[] = {
        {"createGarbage", SelfRows::createGarbage},
        {"createDecoration", SelfRows::createDecoration},
        {"tutor_createDecoration", SelfRows::tutor_createDecoration},
        {"getDecorationsCount", starBase_getDecorationsCount},
        {"getDecoration", starBase_getDecoration},
        {"getGarbageCount", SelfRows::getGarbageCount},
        {"getGarbageByIndex", SelfRows::getGarbageByIndex},
        {"getSurfacesPtr", SelfRows::getSurfacesPtr},
    };
    rows.insert(rows.end(), std::begin(own), std::end(own));
}

void appendStarBaseHelperServiceRows(std::vector<luaL_Reg>& rows, luaZyr::LuaClass& helperClass)
{
    gHelperClass = &helperClass;
    const luaL_Reg own[] = {
        {"createGarbage", HelperRows::createGarbage},
        {"createDecoration", HelperRows::createDecoration},
        {"tutor_createDecoration", HelperRows::tutor_createDecoration},
        {"getDecorationsCount", helper_getDecorationsCount},
        {"setWantResearchUnlock", helper_setWantResearchUnlock},
        {"getAndClearWantResearchUnlock", helper_getAndClearWantResearchUnlock},
        {"setWantUpgradeInBuilding", wantSet<&StarBase::setWantUpgradeInBuilding>},
        {"getAndClearWantUpgradeInBuilding", wantTake<&StarBase::getAndClearWantUpgradeInBuilding>},
        {"setWantOpenShopForBuilding", wantSet<&StarBase::setWantOpenShopForBuilding>},
        {"getAndClearWantOpenShopForBuilding", wantTake<&StarBase::getAndClearWantOpenShopForBuilding>},
        {"getGarbageCount", HelperRows::getGarbageCount},
        {"getGarbageByIndex", HelperRows::getGarbageByIndex},
        {"isShieldActive", helper_isShieldActive},
        {"isShieldResetNeeded", baseGet<&StarBase::isShieldResetNeeded>},
        {"getShieldRemainedTime", helper_getShieldRemainedTime},
        {"getShieldFullTime", helper_getShieldFullTime},
        {"getShieldReloadTime", shieldByType<&Shield::getReloadTime>},
        {"getShieldRemainedTimeByType", shieldByType<&Shield::getRemainedTimeByType>},
        {"canPurchase", shieldByType<&Shield::canPurchase>},
        {"purchase", shieldByType<&Shield::purchase>},
        {"getSurfacesPtr", helper_getSurfacesPtr},
        {"ignorePlayerInChat", helper_ignorePlayerInChat},
        {"blamePlayerInChat", helper_blamePlayerInChat},
        {"getNumIgnoredPlayersInChat", baseGet<&StarBase::getNumIgnoredPlayersInChat>},
        {"getIgnoredPlayerInChat", helper_getIgnoredPlayerInChat},
        {"isBannedInChat", baseGet<&StarBase::isBannedInChat>},
        {"timestampBannedInChat", baseGet<&StarBase::timestampBannedInChat>},
        {"rateIsNeedShowPopup", helper_rateIsNeedShowPopup},
        {"rateOnShowPopup", helper_rateOnShowPopup},
        {"rateOnPopupCloseWithoutAction", helper_rateOnPopupCloseWithoutAction},
        {"hudAnalytics", helper_hudAnalytics},
        {"setPlayerSeeHeroesUnlockWindow", seen<&StarBase::setPlayerSeeHeroesUnlockWindow>},
        {"setPlayerSeeTemporaryDroneWindow", seen<&StarBase::setPlayerSeeTemporaryDroneWindow>},
        {"setPlayerSeeDiscountV2", seen<&StarBase::setPlayerSeeDiscountV2>},
        {"getHeroesDiscountDuration", baseGet<&StarBase::getHeroesDiscountDuration>},
        {"getEndHeroesDiscountTimestamp", baseGet<&StarBase::getEndHeroesDiscountTimestamp>},
        {"getSpaceMap", helper_getSpaceMap},
    };
    rows.insert(rows.end(), std::begin(own), std::end(own));
}

void addGarbageClasses()
{
    luaZyr::addLuaClass<Garbage>(kGarbageMethods);
    luaZyr::addLuaClass<Decoration>(kDecorationMethods);
    luaZyr::addLuaClass(shieldClass(), kShieldMethods, uint32_t(std::size(kShieldMethods)));
    luaZyr::addLuaClass<Surfaces>(kSurfacesMethods);
    luaZyr::addLuaConstants("Surfaces", kSurfaceConstants);
}
}  // namespace lua_support
