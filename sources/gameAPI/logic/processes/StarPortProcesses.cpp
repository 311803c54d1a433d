/*
 * Implements two star port timers that end by passing themselves to the owning port. The ship
 * upgrade counts elapsed time through its base class and adds a free-finish rule, while the
 * mercenaries cooldown keeps its own remaining seconds, set from a server timestamp. Both find the
 * port through starPortOf, so with another owner their end has no effect.
 */
#include "gameAPI/logic/processes/StarPortProcesses.h"

#include "gameAPI/logic/attack/AttackInfo.h"
#include "gameAPI/logic/buildings/StarPort.h"
#include "gameAPI/logic/resources/resources.h"
#include "network/GSProtocol/ServerTime.h"

#include <algorithm>

namespace gameAPI
{
namespace
{
StarPort* starPortOf(BaseObject* owner)
{
    // The object type must be confirmed before the cast to Building, and the building type before
    // the cast to StarPort.
    if (!owner || owner->getObjectType() != BaseObject::otBuilding ||
        static_cast<Building*>(owner)->getBuildingType() != buildings::btStarPort)
        return nullptr;
    return static_cast<StarPort*>(owner);
}
}  // namespace

StarPortShipUpgradeProcess::StarPortShipUpgradeProcess(StarBase* starBase, BaseObject* owner)
    : CountdownProcess(starBase, owner, true)
{
}

int32_t StarPortShipUpgradeProcess::getNumCrystalsForFinish() const
{
    const int32_t price = CountdownProcess::getNumCrystalsForFinish();
    // A negative price is passed on as it is; otherwise a short upgrade would turn it into 0,
    // meaning free.
    if (price < 0)
        return price;
    // Compares the total time, not what is left: with 5 free minutes a 300 s upgrade costs 0,
    // while a 301 s one keeps its price even near its end.
    return getTotalTime() <= float(resources::getFreeTimeForUpgrade() * 60) ? 0 : price;
}

void StarPortShipUpgradeProcess::onFinish()
{
    if (StarPort* port = starPortOf(mOwner))
        port->onShipUpgradeProcessFinished(this);
}

bool StarPortShipUpgradeProcess::load(const game_logic::processes::ProcessData& data)
{
    loadTimes(data);
    return true;
}

MercenariesTimeProcess::MercenariesTimeProcess(StarBase* starBase, BaseObject* owner)
    : Process(starBase, owner, false), mCooldown(AttackInfo::getInfo_mercenariesCooldownTime())
{
}

bool MercenariesTimeProcess::update(float seconds)
{
    // The remainder starts at 0, so setFinishTimestamp has to come before the first update or the
    // cooldown ends there.
    mRemaining -= seconds;
    if (mRemaining <= 0.001f)
    {
        onFinish();
        return false;
    }
    return true;
}

float MercenariesTimeProcess::getRemainedTime() const
{
    return std::clamp(mRemaining, 0.0f, float(mCooldown));
}

void MercenariesTimeProcess::onFinish()
{
    if (StarPort* port = starPortOf(mOwner))
        port->onMercenariesProcessFinished(this);
}

void MercenariesTimeProcess::setFinishTimestamp(uint32_t timestamp)
{
    // The subtraction is done in 64 bits so that an end already past gives a negative number,
    // clamped to 0 below. With 60 s left and a cooldown of 50, the result is 50.
    const int64_t remaining = int64_t(timestamp) - GSProtocol::getServerTimeCurrent();
    mRemaining = float(std::clamp<int64_t>(remaining, 0, std::max(mCooldown, 0)));
}
}  // namespace gameAPI
