/*
 * Carries a piece of debris through its life on a base: built from a type or a profile record,
 * cleared by a drone or at once, then deleted. Each factory constructs the object, which registers
 * itself with the star base, and deletes it again when the registration was refused. startRemove
 * leaves the work to a process that holds the drone, and the end of that process arrives at
 * onRemoveProcessFinished, which pays the reward and deletes the object. The removal state lives
 * in the one mRemoveProcess pointer. Costs and times are not stored but read from the "garbage"
 * config at each call.
 */
#include "gameAPI/logic/Garbage/Garbage.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/processes/RemoveGarbageProcess.h"
#include "gameAPI/logic/resources/resources.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "gameplay/map/MapCoords.h"
#include "tools/game_tools/GameTools.h"

#include "garbage.pb.h"
#include "phantom_objects.pb.h"

#include <cmath>
#include <cstring>

namespace gameAPI
{
namespace
{
using protocol::NamedUniParam;

// The name is both the key of the type's dictionary in the config and the text getTypeByName
// searches for.
struct TypeRow
{
    const char* name;
    int32_t variants;  // sprite variants
};
// Indexed by Garbage::Type, so the rows must keep the enum's order; a row out of place gives a
// type the name, cost and variants of another. A type added to the enum without its row would
// leave a null name at the end of the table.
const TypeRow kTypes[Garbage::numGarbageTypes] = {
    {"asteroid1", 2},
    {"asteroid2", 2},
    {"satellite1", 1},
    {"satellite2", 2},
    {"satellite3", 4},
    {"ship1", 1},
    {"ship2", 1},
    {"ship3", 2},
    {"titan_wagon", 1},
    {"radio_module", 1},
    {"old_turret", 1},
    {"old_plasma", 1},
    {"old_tesla", 1},
    {"old_generator", 1},
    {"forest_little_1", 1},
    {"forest_little_2", 1},
    {"forest_little_3", 1},
    {"forest_big_1", 1},
    {"forest_big_2", 1},
    {"forest_big_3", 1},
    {"phantom_army", 1},
    {"phantom_rocket", 1},
    {"phantom_titan", 1},
    {"phantom_energy", 1},
    {"phantom_hero_pad", 1},
    {"phantom_dron_pod", 1},
};

// The garbage type of a phantom record's type 1..6; -1 outside.
int32_t typeOfPhantom(int32_t phantomType)
{
    // The records number the phantoms in another order than the enum, so no offset would do: 1 is
    // the titan, 22 in the enum, and 4 is the army, 20 in the enum.
    switch (phantomType)
    {
    case 1:
        return Garbage::gtPhantomTitan;
    case 2:
        return Garbage::gtPhantomEnergy;
    case 3:
        return Garbage::gtPhantomRocket;
    case 4:
        return Garbage::gtPhantomArmy;
    case 5:
        return Garbage::gtPhantomHeroPad;
    case 6:
        return Garbage::gtPhantomDronPod;
    default:
        return -1;
    }
}

// The type's dictionary in "garbage"; invalid, reported, when missing.
plist::Elem typeAttributes(int32_t type)
{
    plist::Element* root = config::getConfigByName("garbage");
    const plist::Elem attr = plist::getElem(root, Garbage::getTypeName(type));
    // The check only reports; the element is returned either way, and each reader below passes its
    // own fallback.
    ZYR_CHECK_TEXT(bool(attr), "attr.isValid()");
    return attr;
}

NamedUniParam uidParam(int32_t uid)
{
    return NamedUniParam("objUID", uid);
}
}  // namespace

// The base may refuse the registration, and a constructor cannot return that, so mRegistered keeps
// the answer. Whoever constructs an object must look at it before going on.
Garbage::Garbage(uint32_t uid, StarBase* starBase, int32_t type) : BaseObjectUID(starBase, uid), mType(type)
{
    ZYR_CHECK_TEXT(type >= 0 && type < numGarbageTypes, "type < numGarbageTypes");
    if (mStarBase)
        mRegistered = mStarBase->addGarbage(this);
}

Garbage::~Garbage()
{
    // Null when the removal has ended or was cancelled through cancelRemove, since both let go of
    // the process beforehand.
    Process::destroy(mRemoveProcess);
    mRemoveProcess = nullptr;
    // An object that was refused must not try to leave the registry; the factories delete such
    // objects through this same destructor.
    if (mRegistered && mStarBase)
        mStarBase->removeGarbage(this);
}

// Asks more than isRemoving: the live process must also hold a valid drone.
bool Garbage::hasDrone() const
{
    return mRemoveProcess && !mRemoveProcess->isCancelled() && mRemoveProcess->isDroneValid();
}

int32_t Garbage::droneUID() const
{
    return mRemoveProcess && !mRemoveProcess->isCancelled() ? mRemoveProcess->getDroneUID() : -1;
}

Garbage* Garbage::create(int32_t type, StarBase* starBase, const Vec2& cell)
{
    if (!ZYR_CHECK(starBase))
        return nullptr;
    if (!ZYR_CHECK_TEXT(type >= 0 && type < numGarbageTypes, "type < numGarbageTypes"))
        return nullptr;
    auto* garbage = new Garbage(0, starBase, type);
    if (!garbage->mRegistered)
    {
        delete garbage;
        return nullptr;
    }
    // Set before the event below, because the map decides from this cell whether the object can
    // stand there.
    garbage->mPosition = cell;
    // Deletes the object again when it cannot stand on the map.
    if (!GameAPIEventHandler::onGarbageCreated(garbage))
        return nullptr;
    return garbage;
}

Garbage* Garbage::createFromInfo(const game_logic::garbage::Garbage* info, StarBase* starBase)
{
    if (!ZYR_CHECK_TEXT(starBase && info, "starBase && info"))
        return nullptr;
    // The protocol counts the types from 1, so 0 is refused and a record's 5 becomes 4,
    // gtSatellite3.
    const int32_t protoType = int32_t(info->garbage_type());
    if (!ZYR_CHECK_TEXT(protoType >= 1 && protoType <= numGarbageTypes, "garbageType < numGarbageTypes"))
        return nullptr;
    auto* garbage = new Garbage(info->uid(), starBase, protoType - 1);
    if (!garbage->mRegistered)
    {
        delete garbage;
        return nullptr;
    }
    // The record's numbers are unsigned; clamping to INT32_MAX first keeps a huge one from turning
    // negative in the cast. The sprite, the decal and the phantom's drone UID get the same
    // treatment.
    garbage->mCrystals = int32_t(std::min<uint32_t>(info->crystals_count(), INT32_MAX));
    // Only the own base shows the fall; every other base has it behind it.
    garbage->mFallen = info->player_see() || !starBase->canChange();
    garbage->mSprite = normaliseSprite(garbage->mType, int32_t(std::min<uint32_t>(info->sprite(), INT32_MAX)));
    garbage->mDecal = normaliseDecal(int32_t(std::min<uint32_t>(info->decal(), INT32_MAX)));
    garbage->mPosition = map::fromServerCoord(float(info->position().x()), float(info->position().y()));

    // A removal goes on only on a base that can be changed; elsewhere the garbage loads without
    // one.
    if (info->has_remove_process() && starBase->canChange())
    {
        Process* process = Process::create(Process::ptRemoveGarbage, starBase, garbage);
        auto* removal = static_cast<RemoveGarbageProcess*>(process);
        // The garbage takes the process only after its record has loaded. After a failed load the
        // process is destroyed and the garbage stays, with no removal running.
        if (removal && removal->load(&info->remove_process()))
            garbage->mRemoveProcess = removal;
        else
            Process::destroy(process);
    }
    return garbage;
}

Garbage* Garbage::createPhantom(const game_logic::phantom_objects::PhantomObject* info, StarBase* starBase)
{
    if (!ZYR_CHECK_TEXT(starBase && info, "starBase && info"))
        return nullptr;
    // An unknown phantom type is dropped without a report, before an object exists or a registry
    // place is taken.
    const int32_t type = typeOfPhantom(int32_t(info->phantom_type()));
    if (type < 0)
        return nullptr;
    auto* garbage = new Garbage(info->uid(), starBase, type);
    if (!garbage->mRegistered)
    {
        delete garbage;
        return nullptr;
    }
    // Picture and decal are fixed rather than loaded; 1 is the only sprite variant each phantom
    // type has in the table.
    garbage->mSprite = 1;
    garbage->mDecal = 1;
    garbage->mPosition = map::fromServerCoord(float(info->position().x()), float(info->position().y()));
    // Other phantoms keep -1 even when their record names a drone. removeInstantly uses this UID
    // to take the pod's drone away.
    if (type == gtPhantomDronPod && info->has_drone_uid())
        garbage->mPhantomDroneUID = int32_t(std::min<uint32_t>(info->drone_uid(), INT32_MAX));
    return garbage;
}

void Garbage::destroy(Garbage* garbage)
{
    delete garbage;
}

const char* Garbage::getTypeName(int32_t type)
{
    if (!ZYR_CHECK_TEXT(type >= 0 && type < numGarbageTypes, "type < numGarbageTypes"))
        return "";
    return kTypes[type].name;
}

int32_t Garbage::getTypeByName(const char* name)
{
    // The match is exact and respects case, so "Ship3" is not found. A null name falls through to
    // the same report.
    if (name)
        for (int32_t type = 0; type < numGarbageTypes; ++type)
            if (strcmp(kTypes[type].name, name) == 0)
                return type;
    ZYR_REPORT("!\"Unknown garbage type name!\"");
    return numGarbageTypes;
}

int32_t Garbage::toProtocolType(int32_t type)
{
    ZYR_CHECK_TEXT(type < numGarbageTypes, "garbageType < numGarbageTypes");
    // The reverse of the step in createFromInfo: gtOldTesla, 12, goes out as 13.
    return type + 1;
}

int32_t Garbage::getVariants(int32_t type)
{
    // At least 1 for every input, which normaliseSprite needs because it divides by the result.
    return type >= 0 && type < numGarbageTypes ? kTypes[type].variants : 1;
}

int32_t Garbage::getRemoveCostResource(int32_t type)
{
    const char* name = plist::getString(plist::getElem(typeAttributes(type), "remove_cost_resource"), "");
    // Not every type costs a resource: no report for a missing one.
    if (strcmp(name, "titan") == 0)
        return resources::titan;
    if (strcmp(name, "energy") == 0)
        return resources::energy;
    if (strcmp(name, "antimatter") == 0)
        return resources::antimatter;
    // Stands for "costs nothing"; canRemove, startRemove and cancelRemove compare against it
    // before they touch the base's stock.
    return resources::numResourceTypes;
}

int32_t Garbage::getRemoveCost(int32_t type)
{
    return plist::getInt(plist::getElem(typeAttributes(type), "remove_cost"), 0);
}

int32_t Garbage::getRemoveTimeOfType(int32_t type)
{
    const uint32_t seconds =
        game_tools::parseConfigTimeStr(plist::getString(plist::getElem(typeAttributes(type), "remove_time"), ""));
    return int32_t(std::min<uint32_t>(seconds, INT32_MAX));
}

int32_t Garbage::normaliseSprite(int32_t type, int32_t sprite)
{
    const int32_t variants = getVariants(type);
    // Only values above the range wrap, so the highest variant keeps its number. With 4 variants,
    // 4 stays 4, 5 becomes 1 and 7 becomes 3; 8 leaves the remainder 0, which the return turns
    // into 1.
    if (sprite > variants)
        sprite %= variants;
    return sprite == 0 ? 1 : sprite;
}

int32_t Garbage::normaliseDecal(int32_t decal)
{
    // With the limit 5, a decal of 5 stays, 7 becomes 2, and 10 leaves 0 and so becomes 1.
    if (decal > kMaxDecal)
        decal %= kMaxDecal;
    return decal == 0 ? 1 : decal;
}

bool Garbage::isRemoving() const
{
    // A cancelled process does not count, even while the pointer is still set.
    return mRemoveProcess && !mRemoveProcess->isCancelled();
}

bool Garbage::canRemove() const
{
    if (isRemoving() || !mStarBase)
        return false;
    const int32_t resource = getResourceType();
    // A type without a removal resource costs nothing to clear.
    const bool paid = resource >= resources::numResourceTypes || mStarBase->getResource(resource) >= getResourceCount();
    return paid && mStarBase->getDrones().hasFreeDrones(false);
}

bool Garbage::startRemove()
{
    if (!ZYR_CHECK_TEXT(canRemove(), "can"))
        return false;
    if (!mStarBase->getDrones().hasFreeDrones(false))
        return false;
    // The process comes before the message and the payment, so when none results the server hears
    // nothing and nothing is charged.
    mRemoveProcess = static_cast<RemoveGarbageProcess*>(mStarBase->createProcess(Process::ptRemoveGarbage, this));
    if (!ZYR_CHECK(mRemoveProcess))
        return false;
    protocol::sendStarBaseAction(protocol::sbaGarbageRemoveStart, {uidParam(mUID)});
    const int32_t resource = getResourceType();
    if (resource < resources::numResourceTypes)
        mStarBase->addResource(resource, -getResourceCount(), false);
    return true;
}

bool Garbage::cancelRemove()
{
    if (!ZYR_CHECK(isRemoving()))
        return false;
    // When the process declines, the pointer, the server and the stock all stay as they were.
    if (!mRemoveProcess->cancel())
        return false;
    // The cancelled process ends at the base's next update, or with this object.
    mRemoveProcess = nullptr;
    protocol::sendStarBaseAction(protocol::sbaGarbageRemoveCancel, {uidParam(mUID)});
    const int32_t resource = getResourceType();
    // Multiplies before dividing and drops the fraction: a cost of 10 at 33 percent gives 330 /
    // 100 = 3.
    const int32_t refund = getResourceCount() * resources::getCancelResourceRestorePercent() / 100;
    if (resource < resources::numResourceTypes && refund > 0)
        mStarBase->addResource(resource, refund, false);
    return true;
}

float Garbage::getRemoveTime() const
{
    if (!ZYR_CHECK(mRemoveProcess))
        return 0;
    return float(getRemoveTimeOfType(mType));
}

float Garbage::getRemoveRemainedTime() const
{
    if (!ZYR_CHECK(mRemoveProcess))
        return 0;
    return mRemoveProcess->getRemainedTime();
}

bool Garbage::onRemoveProcessFinished(RemoveGarbageProcess* process)
{
    // Also turns away a process that cancelRemove has let go of, since the pointer is null by
    // then; a cancelled removal therefore earns no reward.
    if (!ZYR_CHECK_TEXT(process && mRemoveProcess == process,
                        "removeGarbageProcess && mRemoveProcess == removeGarbageProcess"))
        return false;
    // The caller destroys the process; it no longer works for this object,
    // so deleting the object below leaves it alone.
    mRemoveProcess = nullptr;
    process->setOwner(nullptr);
    if (mCrystals > 0)
        mStarBase->addCrystals(mCrystals, "garbage removed");
    if (GameAPIEventHandler* handler = mStarBase->getEventHandler())
        handler->onGarbageRemoved(uint32_t(mUID));
    // Experience follows the type's full removal time. Like the crystals and the event, it has to
    // come before the deletion, as it still reads members.
    mStarBase->addExpForSeconds(getRemoveTimeOfType(mType));
    // No member may be touched from here on, by this method or by its caller, who learns from true
    // that the object is gone.
    delete this;
    return true;
}

void Garbage::removeInstantly()
{
    // The drone's UID is a member, so the drone is dismissed before the object is deleted at the
    // end.
    if (mType == gtPhantomDronPod && mStarBase)
        mStarBase->getDrones().removeAdditionalDrone(mPhantomDroneUID);
    protocol::sendStarBaseAction(
        isPhantomType(mType) ? protocol::sbaRemovePhantomObject : protocol::sbaGarbageRemoveForce, {uidParam(mUID)});
    announceRemovedAndDelete();
}

void Garbage::removeSilently()
{
    announceRemovedAndDelete();
}

void Garbage::announceRemovedAndDelete()
{
    // The handler is told while the object is still registered; the destructor takes it out of the
    // registry afterwards.
    if (mStarBase)
        if (GameAPIEventHandler* handler = mStarBase->getEventHandler())
            handler->onGarbageRemoved(uint32_t(mUID));
    delete this;
}

bool Garbage::setFallen()
{
    // False means that nothing changed and nothing was sent, so repeated calls produce a single
    // message.
    if (mFallen)
        return false;
    mFallen = true;
    protocol::sendStarBaseAction(protocol::sbaGarbageMarkFalled, {uidParam(mUID)});
    return true;
}

bool Garbage::devSetPosition(const Vec2& cell)
{
    // Compares whole cells and comes before the mode check, so a shift from 22 to 22.7 is ignored
    // without a report in every mode.
    if (std::trunc(cell.x) == std::trunc(mPosition.x) && std::trunc(cell.y) == std::trunc(mPosition.y))
        return false;
    if (!ZYR_CHECK_TEXT(getStarBase() && getStarBase()->isDeveloper(), "getStarBase() && getStarBase()->isDeveloper()"))
        return false;
    mPosition = cell;
    // The object keeps the cell as given, fraction included; the server gets whole cells in its
    // own coordinates.
    const Vec2 server = map::toServerCoord(cell);
    protocol::sendDeveloperAction(protocol::sbdaGarbageSetPosition, {NamedUniParam("objUID", uint32_t(mUID)),
                                                                     NamedUniParam("x", map::wholeCell(server.x)),
                                                                     NamedUniParam("y", map::wholeCell(server.y))});
    return true;
}
}  // namespace gameAPI
