/*
 * Runs a paid, timed concentration of antimatter on top of the storage base, with prices and
 * durations read per building type and level from the config. A run is held by one process
 * pointer, and whether that pointer is null decides if the mine counts as concentrating. Starting
 * pays first and then creates the process; the end comes back through onProcessFinished, which
 * clears the pointer and tells the event handler. Finishing early or concentrating instantly
 * charges crystals instead of waiting. The hourly rate is kept in a field that is refreshed on
 * level changes and on the VIP event, and the instant path turns it into an amount.
 */
#include "gameAPI/logic/buildings/SpaceConcentrateMine.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/EventIds.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/processes/MineAntimatterProcess.h"
#include "gameAPI/logic/resources/resources.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "tools/game_tools/GameTools.h"

#include "builds.pb.h"

#include <algorithm>
#include <string_view>

namespace gameAPI
{
namespace
{
using protocol::NamedUniParam;

// "space_star_base"."am_generating_info".<name>[level].<key>; invalid, reported.
plist::Elem generatingParam(int32_t type, int32_t level, const char* key)
{
    const plist::Elem root = config::getConfigByName("space_star_base");
    const plist::Elem levels = plist::getElem(plist::getElem(root, "am_generating_info"), Building::getTypeName(type));
    // A negative level must not reach the unsigned cast, where -1 would become 4294967295; it
    // yields an invalid element and is reported like a missing row.
    const plist::Elem attr = level >= 0 ? plist::getElemByIndex(levels, uint32_t(level)) : plist::Elem();
    if (!ZYR_CHECK_TEXT(attr, "attr.isValid()"))
        return plist::Elem();
    const plist::Elem param = plist::getElem(attr, key);
    ZYR_CHECK_TEXT(param, "param.isValid()");
    return param;
}

GameAPIEventHandler* handlerOf(const StarBase* base)
{
    return base ? base->getEventHandler() : nullptr;
}
}  // namespace

int32_t SpaceConcentrateMine::getConcentrateResource(int32_t type, int32_t level)
{
    const plist::Elem param = generatingParam(type, level, "resource");
    // numResourceTypes stands for "no resource", so callers have to compare with it before they
    // use the result as a resource type.
    if (!param)
        return resources::numResourceTypes;
    const char* name = plist::getString(param, "");
    // Only these three names may price a run. Another name, including the empty text of an
    // unreadable value, is reported and gives the "no resource" result.
    if (std::string_view(name) != "titan" && std::string_view(name) != "energy" &&
        std::string_view(name) != "antimatter")
    {
        ZYR_REPORT("param.isValid()");
        return resources::numResourceTypes;
    }
    return resources::getResourceTypeByName(name);
}

int32_t SpaceConcentrateMine::getConcentrateCost(int32_t type, int32_t level)
{
    return plist::getInt(generatingParam(type, level, "cost"), 0);
}

int32_t SpaceConcentrateMine::getConcentrateDuration(int32_t type, int32_t level)
{
    const plist::Elem param = generatingParam(type, level, "duration");
    return param ? int32_t(game_tools::parseConfigTimeStr(plist::getString(param, ""))) : 0;
}

SpaceConcentrateMine::SpaceConcentrateMine(int32_t type, uint32_t uid, StarBase* starBase, bool isSpace)
    : BaseMine(type, uid, starBase, isSpace)
{
    // The registration is undone in the destructor; without that pair the event system would keep
    // a pointer to a deleted building.
    event::regListener(EVENT_VIP_LEVEL_CHANGED, this);
}

SpaceConcentrateMine::~SpaceConcentrateMine()
{
    event::unregListener(EVENT_VIP_LEVEL_CHANGED, this);
    Process::destroy(mMineAntimatterProcess);
    mMineAntimatterProcess = nullptr;
}

bool SpaceConcentrateMine::load(const game_logic::builds::Build* info)
{
    if (!BaseMine::load(info))
        return false;
    // A record without a run is a normal idle mine, so this is success and not a failure.
    if (!info->has_mine_antimatter_process() || !mStarBase)
        return true;
    auto* process = static_cast<MineAntimatterProcess*>(Process::create(Process::ptMineAntimatter, mStarBase, this));
    // The process becomes a member only after its own load succeeds, so a failed load leaves the
    // mine idle and the local pointer is destroyed here.
    if (!ZYR_CHECK_TEXT(process && process->load(info->mine_antimatter_process()), "res"))
    {
        Process::destroy(process);
        return false;
    }
    mMineAntimatterProcess = process;
    return true;
}

void SpaceConcentrateMine::updateLevelParams()
{
    // Calls the storage's version directly and so passes over BaseMine's; the rate is then set
    // here from the star base, and is 0 without one.
    BaseStorage::updateLevelParams();
    mRPH = mStarBase ? mStarBase->getBuildingRPH(mType, mLevel) : 0;
}

void SpaceConcentrateMine::onProcessFinished(Process* process)
{
    const Hold hold(*this);
    if (!process || process->getType() != Process::ptMineAntimatter)
        return;
    // The pointer is cleared before the handler is told, so a handler that asks isConcentrating()
    // already gets false and may find the mine ready for a new run.
    if (process == mMineAntimatterProcess)
        mMineAntimatterProcess = nullptr;
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onMineAntimatterStop(mUID);
}

void SpaceConcentrateMine::onEvent(unsigned char id, void*)
{
    // The rate was computed at the last level update, so a VIP change needs a fresh read from the
    // star base even though type and level stay the same.
    if (id == EVENT_VIP_LEVEL_CHANGED)
        mRPH = mStarBase ? mStarBase->getBuildingRPH(mType, mLevel) : 0;
}

bool SpaceConcentrateMine::canStartConcentratingProcess() const
{
    if (isUpgrading() || isConcentrating() || !mStarBase)
        return false;
    const int32_t resource = getConcentrateResource(mType, mLevel);
    // The resource is tested first, so an unknown price resource refuses the run and never reaches
    // canSpendResource.
    return resource < resources::numResourceTypes &&
           mStarBase->canSpendResource(resource, getConcentrateCost(mType, mLevel));
}

bool SpaceConcentrateMine::startConcentratingProcess()
{
    const Hold hold(*this);
    // Passing this check also guarantees a star base and a valid price resource, which the lines
    // below use without testing again.
    if (!ZYR_CHECK_TEXT(canStartConcentratingProcess(), "can"))
        return false;
    const int32_t resource = getConcentrateResource(mType, mLevel);
    const int32_t cost = getConcentrateCost(mType, mLevel);
    // The price is taken before the process exists, so each later failure has to give back exactly
    // this resource and cost. Both are kept in locals for that reason.
    if (!mStarBase->addResource(resource, -cost, false))
        return false;
    auto* process = static_cast<MineAntimatterProcess*>(mStarBase->createProcess(Process::ptMineAntimatter, this));
    if (!ZYR_CHECK_TEXT(process, "mMineAntimatterProcess") || !process->start(mType, mLevel))
    {
        // Nothing reached the server: the run's price goes back.
        Process::destroy(process);
        mStarBase->addResource(resource, cost, false);
        return false;
    }
    // Set only once start() has succeeded. From here isConcentrating() is true, which blocks a
    // second run, an instant run and another payment.
    mMineAntimatterProcess = process;
    protocol::sendStarBaseAction(protocol::sbaStartGenerateAntimatter,
                                 {NamedUniParam("am_generator_id", int32_t(mUID))});
    if (GameAPIEventHandler* handler = handlerOf(mStarBase))
        handler->onMineAntimatterStart(mUID);
    return true;
}

float SpaceConcentrateMine::getConcentrationRemainedTime() const
{
    return mMineAntimatterProcess ? mMineAntimatterProcess->getRemainedTime() : 0.0f;
}

bool SpaceConcentrateMine::canFinishConcentrating() const
{
    return canFinishProcess(mMineAntimatterProcess);
}

int32_t SpaceConcentrateMine::getNumCrystalsForFinishConcentrating() const
{
    return getNumCrystalsForFinishProcess(mMineAntimatterProcess);
}

bool SpaceConcentrateMine::finishConcentratingProcess()
{
    const Hold hold(*this);
    if (!canFinishProcess(mMineAntimatterProcess))
        return false;
    // The price has to be read before finishNow(): it depends on the running process, and the
    // process is gone afterwards.
    const int32_t price = mMineAntimatterProcess->getNumCrystalsForFinish();
    // The run delivers its rest, ends and is gone after this.
    if (!mMineAntimatterProcess->finishNow())
        return false;
    // Crystals are charged only after the finish succeeded, so a refused finish costs nothing.
    if (price > 0)
        mStarBase->addCrystals(-price, "finish concentrating");
    protocol::sendStarBaseAction(protocol::sbaGenerateAntimatterFinishNow, {NamedUniParam("objUID", int32_t(mUID))});
    return true;
}

int32_t SpaceConcentrateMine::getNumCrystalsForConcentrateInstantly() const
{
    if (!mStarBase)
        return 0;
    int32_t crystals = resources::getCrystalsForTime(mStarBase->getConcentrateAMDuration(mType, mLevel));
    const int32_t resource = getConcentrateResource(mType, mLevel);
    const int32_t cost = getConcentrateCost(mType, mLevel);
    if (resource < resources::numResourceTypes)
    {
        const int32_t held = mStarBase->getResource(resource);
        // Only the missing part is priced in crystals. With a cost of 500 and 300 held, 200 units
        // are converted and added to the price of the time; with 500 or more held, only the time
        // is paid. The max keeps a negative conversion from lowering the price.
        if (held < cost)
            crystals += std::max(0, resources::getCrystalsForResources(resource, cost - held));
    }
    return crystals;
}

bool SpaceConcentrateMine::canConcentrateInstantly() const
{
    return !isUpgrading() && !isConcentrating() && mStarBase &&
           mStarBase->hasCrystals(getNumCrystalsForConcentrateInstantly());
}

bool SpaceConcentrateMine::concentrateInstantly()
{
    const Hold hold(*this);
    if (!ZYR_CHECK_TEXT(canConcentrateInstantly(), "can"))
        return false;
    // Must be computed before the resource is spent. With 300 held of a cost of 500 it covers 200
    // missing units; after the spending below, nothing would be held and it would charge for all
    // 500.
    const int32_t price = getNumCrystalsForConcentrateInstantly();
    const int32_t resource = getConcentrateResource(mType, mLevel);
    if (resource < resources::numResourceTypes)
    {
        // Takes what is there up to the cost: 300 when 300 of 500 are held, 500 when 800 are held.
        // The crystals already cover the difference.
        const int32_t spent = std::min(mStarBase->getResource(resource), getConcentrateCost(mType, mLevel));
        if (spent > 0)
            mStarBase->addResource(resource, -spent, false);
    }
    mStarBase->addCrystals(-price, "concentrate antimatter instantly");
    protocol::sendStarBaseAction(protocol::sbaGenerateAntimatterInstantly, {NamedUniParam("objUID", int32_t(mUID))});
    const int32_t duration = mStarBase->getConcentrateAMDuration(mType, mLevel);
    // The rate is per hour and the duration in seconds, hence the 3600. A rate of 1200 over 1800
    // seconds gives 1200 / 3600 * 1800 = 600 antimatter. The division is done in double, since
    // integer division would turn rates below 3600 into 0.
    addResource(resources::antimatter, double(mRPH) / 3600.0 * double(duration));
    return true;
}
}  // namespace gameAPI
