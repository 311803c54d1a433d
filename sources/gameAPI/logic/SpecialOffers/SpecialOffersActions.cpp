// What a bought offer changes on the base: the server's sync actions,
// applied in list order to the current star base.

#include "gameAPI/logic/SpecialOffers/SpecialOffers.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "gameAPI/logic/BaseObject/BaseObject.h"
#include "gameAPI/logic/Garbage/Garbage.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/BaseUnitResearch.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/buildings/StarPort.h"
#include "gameAPI/logic/heroes/Hero.h"
#include "gameAPI/logic/modules/Module.h"
#include "gameAPI/logic/processes/Process.h"
#include "gameAPI/logic/units/Units.h"
#include "gameAPI/profile/profile.h"
#include "gameAPI/protocol/ProtocolKinds.h"
#include "gameplay/game/Game.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "gameplay/game/GameLuaCalls.h"
#include "network/GSProtocol/ServerTime.h"
#include "tools/game_tools/GameTools.h"

#include "special_offers.pb.h"

namespace gameAPI
{
namespace
{
namespace so = game_logic::special_offers;

// Whether the scripts' resource loader has the building's pictures and data.
bool hasResourcesForBuilding(const Building& building)
{
    // The question is asked by type name and level, so the answer depends on the level the
    // building has at that moment; the upgrade case therefore sets the new level before it asks.
    return game::callLuaFunc<bool>("lua_resource_loader", "hasResourcesForBuilding",
                                   Building::getTypeName(building.getBuildingType()), building.getLevel());
}

// Finds a building by uid and hands it out as a StarPort; gives null after a warning when the uid
// is unknown or belongs to a building of another type.
StarPort* starPortOf(StarBase& base, uint32_t uid)
{
    Building* building = base.getBuildingByUID(uid);
    if (!building || building->getBuildingType() != buildings::btStarPort)
    {
        ZYR_LOG_WARNING("applyActions(): Bad building.\n");
        return nullptr;
    }
    // The type test above is what makes this unchecked downcast valid.
    return static_cast<StarPort*>(building);
}

// Walks the buildings of the type in list order and returns the first that fromBuilding accepts;
// null when there is no list or nothing in it qualifies.
BaseUnitResearch* researchBuildingOf(StarBase& base, int32_t buildingType)
{
    if (const std::vector<Building*>* list = base.getBuildingsOfType(buildingType))
        for (Building* building : *list)
            if (BaseUnitResearch* research = BaseUnitResearch::fromBuilding(building))
                return research;
    return nullptr;
}

struct Notice
{
    // Arguments of one onOfferRewardAction call: a is the action type, the meaning of b to d
    // depends on that type, and -1 marks a slot the action leaves unused.
    int32_t a = -1, b = -1, c = -1, d = -1;
};

// Applies one action; false when it is not counted. `notice` gets what the
// scripts are told; `notify` false tells nothing.
bool applyOne(StarBase& base, const so::SyncAction& action, Notice& notice, bool& notify, bool& restart)
{
    // The protocol numbers are one higher than the sat constants: a type sent as 15 becomes 14
    // here. The shifted value is also what the scripts receive.
    const int32_t type = int32_t(action.type()) - 1;
    notice.a = type;
    // Telling the scripts is the default, so a branch that wants silence must clear the flag
    // itself before it returns.
    notify = true;
    GameAPIEventHandler* handler = base.getEventHandler();
    switch (type)
    {
    case SpecialOffers::satBuildAdd:
    {
        Building* building = Building::createFromProto(&base, &action.build());
        if (!ZYR_CHECK_TEXT(building, "building"))
        {
            notify = false;
            return false;
        }
        BaseObjectUID::nextUID();
        // With the resources at hand the map object is created first and the event follows.
        // Without an event handler both are skipped, but the action still counts.
        if (hasResourcesForBuilding(*building))
        {
            if (GameAPIEventHandler* current = base.getEventHandler())
            {
                game::createBuildingMapObject(building);
                current->onBuildingCreated(building->getUID());
            }
        }
        else
        {
            // The map object is left out for now; applyActions restarts the game once the whole
            // list is done.
            restart = true;
        }
        notice.b = int32_t(building->getUID());
        return true;
    }
    case SpecialOffers::satBuildUpgrade:
    {
        Building* building = base.getBuildingByUID(action.build().uid());
        if (!building)
        {
            notify = false;
            return false;
        }
        // The uid is saved before the upgrade process is touched, because the code below does not
        // rely on the pointer surviving that and looks the building up again.
        const uint32_t uid = building->getUID();
        if (building->isUpgrading())
        {
            // A construction ends at once; an upgrade gives way to the bought level.
            if (building->getLevel() == 0)
                building->finishUpgradeProcessNow();
            else
                building->dropUpgradeProcess();
        }
        // If the building can no longer be found, no level is set, yet the action counts and the
        // notice still carries the uid.
        if (Building* still = base.getBuildingByUID(uid))
        {
            still->setLevel(int32_t(action.build().level()));
            if (hasResourcesForBuilding(*still))
            {
                if (GameAPIEventHandler* current = base.getEventHandler())
                    current->onBuildingApiUpdatedFromOffer(uid);
            }
            else
            {
                restart = true;
            }
        }
        notice.b = int32_t(uid);
        return true;
    }
    case SpecialOffers::satRemoveGarbage:
        // Garbage that is already gone is no failure: the action counts and the scripts are told
        // either way.
        if (Garbage* garbage = base.getGarbageByUID(action.garbage_uid()))
            garbage->removeSilently();
        return true;
    case SpecialOffers::satModuleAdd:
        // The inventory is not changed here; type, tier and level are only translated for the
        // notice. Asking for the current modules is the job of satModuleUpdate.
        notice.b = Module::typeFromProto(int32_t(action.module().module_type()));
        notice.c = Module::tierFromProto(int32_t(action.module().tier_type()));
        notice.d = int32_t(action.module().level());
        return true;
    case SpecialOffers::satModuleUpdate:
        base.getInventory().requestCurrentModules();
        return true;
    case SpecialOffers::satAntimatterAdd:
        base.addResource(resources::antimatter, int32_t(action.count()), true);
        if (handler)
            handler->onChangeResourcesCount();
        notice.b = int32_t(action.count());
        return true;
    case SpecialOffers::satCrystalsAdd:
        base.addCrystals(int32_t(action.count()), "new special offer");
        if (GameAPIEventHandler* current = base.getEventHandler())
            current->onChangeResourcesCount();
        notice.b = int32_t(action.count());
        return true;
    case SpecialOffers::satReinforcementAdd:
        base.getPlayerInfo().setForceUnitCounter(base.getPlayerInfo().getForceUnitCounter() + int32_t(action.count()));
        notice.b = int32_t(action.count());
        return true;
    case SpecialOffers::satSetResourcesCount:
    {
        // The message carries an absolute amount while addResource takes a difference. With 700
        // titan in stock, a count of 1000 passes 300 and a count of 500 passes -200.
        const int32_t protoType = int32_t(action.resource().type());
        const int32_t count = int32_t(action.resource().count());
        if (protoType == 1)
            base.addResource(resources::titan, count - base.getResource(resources::titan), false);
        else if (protoType == 2)
            base.addResource(resources::energy, count - base.getResource(resources::energy), false);
        if (GameAPIEventHandler* current = base.getEventHandler())
            current->onChangeResourcesCount();
        // Protocol types 1, 2 and 4 become 0, 1 and 2 for the scripts, and anything else 3. Types
        // other than 1 and 2 change no stock above but are still announced.
        notice.b = protoType == 1 ? 0 : protoType == 2 ? 1 : protoType == 4 ? 2 : 3;
        notice.c = count;
        return true;
    }
    case SpecialOffers::satEnabledOrExtendPremiumAdvisor:
    {
        // Turns the absolute end time into seconds left: an end at 5000 with the server clock at
        // 4400 gives 600.
        const int32_t seconds = int32_t(int64_t(action.end_timestamp()) - GSProtocol::getServerTimeCurrent());
        // The action may only lengthen the advisor's time. An end that is equal or earlier, as
        // when the same action arrives twice, is dropped without notice or count.
        if (seconds <= base.getPremiumAdvisor().getAdvisorTimeLeft())
        {
            notify = false;
            return false;
        }
        base.getPremiumAdvisor().setAdvisorTimeLeft(seconds);
        notice.b = seconds;
        return true;
    }
    case SpecialOffers::satStarShipAdd:
    {
        StarPort* port = starPortOf(base, action.build().uid());
        if (!port)
        {
            notify = false;
            return false;
        }
        if (!port->addShip(1))
        {
            ZYR_LOG_WARNING("applyActions(): Error in add ship.\n");
            notify = false;
            return false;
        }
        notice.b = int32_t(port->getUID());
        return true;
    }
    case SpecialOffers::satStarShipUpgrade:
    {
        StarPort* port = starPortOf(base, action.build().uid());
        if (!port)
        {
            notify = false;
            return false;
        }
        // Ship indexes are sent from 1, so 1 means slot 0; a 0 turns into -1 and is refused by the
        // range tests below.
        const int32_t index = int32_t(action.ship_index()) - 1;
        const int32_t level = int32_t(action.ship_level());
        // Bought: the running upgrade ends free, as every upgrade a purchase finishes.
        if (index >= 0 && index < port->getNumShips() && port->isShipUpgrading(index) &&
            !port->finishShipUpgradeByOffer(index))
            ZYR_LOG_WARNING("applyActions(): Error in finish ship upgrade: index = %d, level = %d.\n", index, level);
        // The range is tested again because the block above skips a bad index without returning. A
        // failed finish is only logged; whether the level can be set decides the result.
        if (index < 0 || index >= port->getNumShips() || !port->setShipLevel(index, level))
        {
            ZYR_LOG_WARNING("applyActions(): Error in set ship level: index = %d, level = %d.\n", index, level);
            notify = false;
            return false;
        }
        notice.b = int32_t(port->getUID());
        return true;
    }
    case SpecialOffers::satUnitUpgrade:
    {
        const int32_t unitType = units::typeFromProto(int32_t(action.unit_type()));
        const int32_t level = int32_t(action.unit_level());
        // The unit type is checked before the lookup, and numBuildingTypes stands for "no
        // researcher", so the one test below covers both an unknown unit and a unit without a
        // research building.
        const int32_t researcher =
            unitType < units::numUnitTypes ? units::getUnitResearcher(unitType, level) : buildings::numBuildingTypes;
        if (researcher == buildings::numBuildingTypes)
        {
            ZYR_LOG_WARNING("applyActions(): Error in upgrade unit: building type =  %d.\n", researcher);
            notify = false;
            return false;
        }
        BaseUnitResearch* research = researchBuildingOf(base, researcher);
        if (!research)
        {
            ZYR_LOG_WARNING("applyActions(): Cannot create BaseUnitResearch.\n");
            notify = false;
            return false;
        }
        if (!research->setUnitLevelByOffer(unitType, level))
        {
            ZYR_LOG_WARNING("applyActions(): Error in upgrade unit: type =  %d, level = %d.\n", unitType, level);
            notify = false;
            return false;
        }
        // Reached only after the new level was accepted, so a refused level leaves the running
        // research alone.
        if (research->isUnitUpgrading())
            research->finishUnitUpgradeByOffer();
        notice.b = unitType;
        notice.c = level;
        return true;
    }
    case SpecialOffers::satError:
        // An error sent by the server changes nothing on the base, but it counts and is passed on
        // with only its type filled in. That keeps applyActions from sending its closing notice
        // for it.
        ZYR_LOG_WARNING("applyActions(): SyncAction with error '%s'.\n", action.error().c_str());
        return true;
    case SpecialOffers::satCrystalsJeckpotAdd:
        base.addCrystals(int32_t(action.count()), "new special offer jeckpot");
        if (GameAPIEventHandler* current = base.getEventHandler())
            current->onChangeResourcesCount();
        notice.b = int32_t(action.count());
        return true;
    case SpecialOffers::satAdditionalDrone:
        base.getDrones().addAdditionalDrone(int32_t(action.drone_end_timestamp()), int32_t(action.drone_uid()));
        return true;
    case SpecialOffers::satHeroCards:
        base.getHeroesInventory().addHeroCards(Hero::typeFromProto(int32_t(action.hero_cards_type())),
                                               int32_t(action.hero_cards_count()));
        return true;
    case SpecialOffers::satSurface:
        // The purchase is recorded silently and not counted; a list with nothing else in it
        // therefore ends with the closing notice of applyActions.
        base.getSurfaces().markPurchased(int32_t(action.surface_type()));
        notify = false;
        return false;
    default:
        ZYR_LOG_WARNING("applyActions(): unknown action '%d'.\n", type);
        notify = false;
        return false;
    }
}
}  // namespace

void SpecialOffers::applyActions(const so::SyncActions& actions)
{
    StarBase* base = profile::getStarBase();
    if (!ZYR_CHECK_TEXT(base, "starBase"))
        return;
    bool counted = false;
    // Set by any building whose resources are missing and not cleared again, so one such building
    // is enough.
    bool restart = false;
    for (const so::SyncAction& action : actions.actions())
    {
        // This only reports; the action still goes on to applyOne, which refuses types it does not
        // know.
        if (int32_t(action.type()) >= 20)
            ZYR_REPORT("syncActionType < numSyncActionTypes");
        // The event base takes only its crystals.
        if (base->isEventBase() && action.type() != so::CRYSTALS_ADD)
            continue;
        Notice notice;
        bool notify = false;
        // The call stands on the left of || so that it runs for each action; the other way round,
        // the first counted action would make the loop skip all later ones.
        counted = applyOne(*base, action, notice, notify, restart) || counted;
        if (notify)
            if (GameAPIEventHandler* handler = base->getEventHandler())
                handler->onOfferRewardAction(notice.a, notice.b, notice.c, notice.d);
    }
    // Reached with an empty list, when all actions failed or were silent, or when an event base
    // skipped them. The scripts then get one notice with numSyncActionTypes in place of an action
    // type.
    if (!counted)
        if (GameAPIEventHandler* handler = base->getEventHandler())
            handler->onOfferRewardAction(int32_t(numSyncActionTypes), -1, -1, -1);
    // Content a new building needs is fetched by a new session.
    if (restart)
        game_tools::restartGame();
}
}  // namespace gameAPI
