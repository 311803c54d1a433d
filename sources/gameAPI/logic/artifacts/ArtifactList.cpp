/*
 * Keeps artifacts in three lists of shared pointers and applies changes locally before telling the
 * server. Records come in through load(), which empties the lists and refills them; later
 * operations find an artifact, test their preconditions, change it, settle any price through
 * mStarBase and send a star-base action. Artifacts of the main list report a finished upgrade back
 * through onArtifactUpgradeFinished(), which informs the event handler and refreshes power. A
 * reset runs apart: resetArtifacts() makes a request, onEvent() picks out its answer by
 * mRequestHandle, and onResetAnswer() passes the returned inventory to load().
 */
#include "gameAPI/logic/artifacts/ArtifactList.h"

#include "common/config/Config.h"
#include "core/Assert.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/resources/resources.h"
#include "gameAPI/protocol/ActionNames.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "network/protocol/KeyValues.h"
#include "tools/game_tools/GameTools.h"

#include "modules.pb.h"

#include <algorithm>

namespace gameAPI
{
namespace
{
using protocol::NamedUniParam;

constexpr const char* kResetArtifactsPath = "proto_gs_api/star_base/owner/reset_artifacts";

plist::Elem upgradeConfig(const char* key)
{
    const int32_t index = config::getIndexByName("modules");
    // The negative index has to be caught before the cast, since -1 would become 4294967295 as an
    // unsigned index.
    if (index < 0)
        return {};
    return plist::getElem(plist::getElem(plist::Elem(config::getConfig(uint32_t(index))), "upgrade"), key);
}

// The artifacts of `records` that load; those that do not are let go.
void loadInto(std::vector<ArtifactList::ArtifactPtr>& out,
              const google::protobuf::RepeatedPtrField<game_logic::modules::Artifact>& records,
              Artifact::Listener* listener)
{
    for (const game_logic::modules::Artifact& record : records)
    {
        // numTypes lies just past the valid types, so the object has no real type until load()
        // fills it from the record.
        auto artifact = std::make_shared<Artifact>(Artifact::numTypes, 0);
        if (!artifact->load(record))
            continue;
        // The listener is attached only after a successful load, so an artifact still being read
        // has no way to call into the list.
        artifact->setListener(listener);
        out.push_back(std::move(artifact));
    }
}

// Whoever still holds an artifact of the list keeps a valid one that no
// longer tells the list anything.
void release(std::vector<ArtifactList::ArtifactPtr>& list)
{
    // Listeners are cut while the list still has the pointers. After the clear, an artifact held
    // elsewhere could no longer be reached from here and might call a list that is gone.
    for (const ArtifactList::ArtifactPtr& artifact : list)
        artifact->setListener(nullptr);
    list.clear();
}

// Serves the index getters of all three lists. The sign is tested before the cast to size_t; with
// 3 artifacts, 0 to 2 are found, while -1 and 3 are reported and give null.
ArtifactList::ArtifactPtr atIndex(const std::vector<ArtifactList::ArtifactPtr>& list, int32_t index)
{
    if (index < 0 || size_t(index) >= list.size())
    {
        ZYR_REPORT("!\"Artifact index invalid!\"");
        return nullptr;
    }
    return list[size_t(index)];
}

// Saturates instead of wrapping: a record value of 4000000000 becomes 2147483647, where a plain
// cast would make it negative.
int32_t toInt(uint32_t value)
{
    return value > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(value);
}
}  // namespace

// The methods that use mStarBase test it again themselves, so they do not depend on this check.
ArtifactList::ArtifactList(StarBase* starBase) : mStarBase(starBase)
{
    ZYR_CHECK_TEXT(starBase, "mStarBase");
    event::regListener(EVENT_GS_REQUEST_FINISHED, this);
}

// A pending request is cancelled and the event registration removed before the members go, because
// both would otherwise lead back to a destroyed object.
ArtifactList::~ArtifactList()
{
    if (mRequestHandle != GSProtocol::GS_HANDLE_INVALID)
        GSProtocol::cancelRequest(mRequestHandle);
    mRequestHandle = GSProtocol::GS_HANDLE_INVALID;
    event::unregListener(EVENT_GS_REQUEST_FINISHED, this);
    clear();
}

// Empties the lists but leaves the counters and a pending reset as they are; load() overwrites the
// counters itself.
void ArtifactList::clear()
{
    release(mArtifacts);
    release(mDuplicates);
    release(mRemaining);
}

// The old lists go first, so the record replaces them and is not merged in. No one is notified
// from here; for a reset, onResetAnswer() does that afterwards.
bool ArtifactList::load(const game_logic::modules::PlayerModules& record)
{
    clear();
    loadInto(mArtifacts, record.artifacts(), this);
    mResetCounter = toInt(record.reset_counter());
    mDuplicateArtifactsSumLevel = toInt(record.duplicate_artifacts_sum_level());
    mExpiringResetTimestamp = toInt(record.expiring_reset_timestamp());
    // Duplicates and remaining artifacts get no listener, so nothing that happens to them reaches
    // the event handler or the power calculation.
    loadInto(mDuplicates, record.duplicate_artifacts(), nullptr);
    loadInto(mRemaining, record.remaining_artifacts(), nullptr);
    mSumCompensationLevels = toInt(record.sum_compensation_levels());
    mAdditionalCompensationArtifacts = toInt(record.additional_compensation_artifacts());
    return true;
}

// The raw pointer stays valid after the temporary shared one ends because mArtifacts still owns
// the artifact. It lasts only until the list drops it, so code that keeps an artifact should take
// the Ptr form.
Artifact* ArtifactList::getArtifactByIndex(int32_t index) const
{
    return atIndex(mArtifacts, index).get();
}

ArtifactList::ArtifactPtr ArtifactList::getArtifactPtrByIndex(int32_t index) const
{
    return atIndex(mArtifacts, index);
}

// Takes the first match in list order and, unlike the index getters, reports nothing on a miss:
// null is an ordinary answer here, on which addArtifactParts() and addCompensationArtifacts()
// create the artifact.
ArtifactList::ArtifactPtr ArtifactList::getArtifactPtrByType(int32_t type) const
{
    for (const ArtifactPtr& artifact : mArtifacts)
        if (artifact->getType() == type)
            return artifact;
    return nullptr;
}

Artifact* ArtifactList::getArtifactByType(int32_t type) const
{
    return getArtifactPtrByType(type).get();
}

Artifact* ArtifactList::getDuplicateArtifactByIndex(int32_t index) const
{
    return atIndex(mDuplicates, index).get();
}

ArtifactList::ArtifactPtr ArtifactList::getDuplicateArtifactPtrByIndex(int32_t index) const
{
    return atIndex(mDuplicates, index);
}

Artifact* ArtifactList::getRemainingArtifactByIndex(int32_t index) const
{
    return atIndex(mRemaining, index).get();
}

ArtifactList::ArtifactPtr ArtifactList::getRemainingArtifactPtrByIndex(int32_t index) const
{
    return atIndex(mRemaining, index);
}

// Counts the result of getArtifactsForTower(), so the count and the list follow one rule.
int32_t ArtifactList::getArtifactCountByOwnerType(int32_t buildingType) const
{
    return int32_t(getArtifactsForTower(buildingType).size());
}

std::vector<ArtifactList::ArtifactPtr> ArtifactList::getArtifactsForTower(int32_t buildingType) const
{
    // Both the asked type and each artifact's stored type are reduced by getTowerTypeByType()
    // before they are compared; comparing raw types would miss an artifact put on another variant
    // of the same tower.
    const int32_t tower = Artifact::getTowerTypeByType(buildingType);
    std::vector<ArtifactPtr> out;
    for (const ArtifactPtr& artifact : mArtifacts)
        if (artifact->isActive() && Artifact::getTowerTypeByType(artifact->getTowerType()) == tower)
            out.push_back(artifact);
    return out;
}

// Type and unit must match on the same artifact. Only these two values are compared; isActive() is
// not consulted, in contrast to getArtifactsForTower().
bool ArtifactList::checkArtifactWithParams(int32_t type, int32_t unitType) const
{
    for (const ArtifactPtr& artifact : mArtifacts)
        if (artifact->getType() == type && artifact->getUnitsType() == unitType)
            return true;
    return false;
}

bool ArtifactList::checkArtifactWithParamsForHero(int32_t type, int32_t heroType) const
{
    for (const ArtifactPtr& artifact : mArtifacts)
        if (artifact->getType() == type && artifact->getHeroType() == heroType)
            return true;
    return false;
}

bool ArtifactList::checkArtifactWithParamsForTower(int32_t type, int32_t buildingType) const
{
    const int32_t tower = Artifact::getTowerTypeByType(buildingType);
    for (const ArtifactPtr& artifact : mArtifacts)
        if (artifact->getType() == type && Artifact::getTowerTypeByType(artifact->getTowerType()) == tower)
            return true;
    return false;
}

// A new artifact can itself be at level 0, so 0 does not prove there is none;
// checkArtifactWithParams() tells the two cases apart.
int32_t ArtifactList::getArtifactLevelForUnit(int32_t type, int32_t unitType) const
{
    for (const ArtifactPtr& artifact : mArtifacts)
        if (artifact->getType() == type && artifact->getUnitsType() == unitType)
            return artifact->getLevel();
    return 0;
}

int32_t ArtifactList::getArtifactLevelForHero(int32_t type, int32_t heroType) const
{
    for (const ArtifactPtr& artifact : mArtifacts)
        if (artifact->getType() == type && artifact->getHeroType() == heroType)
            return artifact->getLevel();
    return 0;
}

int32_t ArtifactList::getArtifactLevelForTower(int32_t type, int32_t buildingType) const
{
    const int32_t tower = Artifact::getTowerTypeByType(buildingType);
    for (const ArtifactPtr& artifact : mArtifacts)
        if (artifact->getType() == type && Artifact::getTowerTypeByType(artifact->getTowerType()) == tower)
            return artifact->getLevel();
    return 0;
}

// The range test comes first so that isForUnit() and isForHero() only see valid types. What is
// neither for a unit nor for a hero counts as a tower artifact.
const char* ArtifactList::powerCategoryOf(int32_t type)
{
    if (type < 0 || type >= Artifact::numTypes || Artifact::isForUnit(type))
        return nullptr;
    return Artifact::isForHero(type) ? "heroes" : "towers";
}

void ArtifactList::updatePowerFor(int32_t type) const
{
    if (const char* category = powerCategoryOf(type); category && mStarBase)
        mStarBase->updatePower(category);
}

// The checks run left to right and stop at the first failure, so the action is sent only after the
// artifact has really changed. No power category is refreshed, as powerCategoryOf() has none for
// units.
bool ArtifactList::activateArtifactForUnit(Artifact* artifact, int32_t unitType)
{
    if (!ZYR_CHECK_TEXT(artifact, "artifact") || !artifact->canActivateForUnit(unitType) ||
        !artifact->activateForUnit(unitType))
        return false;
    protocol::sendStarBaseAction(protocol::sbaSetArtifactToUnits,
                                 {NamedUniParam("artifact_type", Artifact::typeToProto(artifact->getType())),
                                  NamedUniParam("units_type", units::typeToProto(unitType))});
    // On an event base the whole list is emptied once the action is sent. That may destroy the
    // artifact, so its type is read for the action beforehand and the pointer is not used again.
    if (mStarBase && mStarBase->isEventBase())
        clear();
    return true;
}

bool ArtifactList::activateArtifactForHero(Artifact* artifact, int32_t heroType)
{
    if (!ZYR_CHECK_TEXT(artifact, "artifact") || !artifact->canActivateForHero(heroType) ||
        !artifact->activateForHero(heroType))
        return false;
    protocol::sendStarBaseAction(protocol::sbaSetArtifactToHero,
                                 {NamedUniParam("artifact_type", Artifact::typeToProto(artifact->getType())),
                                  NamedUniParam("hero_type", heroes::typeToProto(heroType))});
    if (mStarBase && mStarBase->isEventBase())
        clear();
    // Power is refreshed last, so on an event base it is computed after the lists were emptied.
    // The category is a literal because the artifact may no longer exist.
    if (mStarBase)
        mStarBase->updatePower("heroes");
    return true;
}

bool ArtifactList::activateArtifactForTower(Artifact* artifact, int32_t buildingType)
{
    // The same sequence as for heroes: test, change, send, empty the lists on an event base, then
    // refresh power.
    if (!ZYR_CHECK_TEXT(artifact, "artifact") || !artifact->canActivateForTower(buildingType) ||
        !artifact->activateForTower(buildingType))
        return false;
    protocol::sendStarBaseAction(protocol::sbaSetArtifactToTower,
                                 {NamedUniParam("artifact_type", Artifact::typeToProto(artifact->getType())),
                                  NamedUniParam("tower_type", buildings::typeToProto(buildingType))});
    if (mStarBase && mStarBase->isEventBase())
        clear();
    if (mStarBase)
        mStarBase->updatePower("towers");
    return true;
}

bool ArtifactList::deactivateArtifact(Artifact* artifact)
{
    if (!ZYR_CHECK_TEXT(artifact, "artifact") || !artifact->isActive() || !artifact->deactivate())
        return false;
    protocol::sendStarBaseAction(protocol::sbaTakeoffArtifact,
                                 {NamedUniParam("artifact_type", Artifact::typeToProto(artifact->getType()))});
    // The category follows from the artifact's type, which taking it off does not depend on; this
    // way one call serves hero and tower artifacts and does nothing for unit ones.
    updatePowerFor(artifact->getType());
    return true;
}

bool ArtifactList::startUpgrade(int32_t type)
{
    Artifact* artifact = getArtifactByType(type);
    if (!artifact || !mStarBase || !artifact->canStartUpgrade())
        return false;
    // The current level is the index of the price entry: an artifact at level 3 pays the amount in
    // entry 3.
    const plist::Elem entry = plist::getElemByIndex(upgradeConfig("artifact_upgrade"), uint32_t(artifact->getLevel()));
    const int32_t price = plist::getInt(plist::getElem(entry, "resource_amount"), 0);
    // A negative price is refused because subtracting it below would add titan to the base.
    if (price < 0 || !mStarBase->canSpendResource(resources::titan, price))
        return false;
    // The upgrade starts before the payment, so a refusal here leaves the titan untouched.
    if (!artifact->startUpgrade())
        return false;
    if (price > 0)
        mStarBase->addResource(resources::titan, -price, false);
    protocol::sendStarBaseAction(protocol::sbaStartUpgradeArtifact,
                                 {NamedUniParam("artifact_type", Artifact::typeToProto(type))});
    return true;
}

bool ArtifactList::finishNowUpgrade(int32_t type)
{
    Artifact* artifact = getArtifactByType(type);
    if (!artifact || !mStarBase || !artifact->isUpgrading())
        return false;
    const int32_t left = artifact->getUpgradeTime();
    // Less than one second left costs nothing; otherwise the remaining time is converted to
    // crystals.
    const int32_t price = left >= 1 ? resources::getCrystalsForTime(left) : 0;
    if (price < 0 || !mStarBase->hasCrystals(price))
        return false;
    // The list hears the end (and tells the scripts) before the crystals go.
    artifact->finishUpgrade();
    // From here on only `type` is used: the end of the upgrade may let scripts change the list,
    // and the artifact pointer may then be stale.
    if (price > 0)
        mStarBase->addCrystals(-price, "finish now artifact upgrade");
    protocol::sendStarBaseAction(protocol::sbaFinishNowUpgradeArtifact,
                                 {NamedUniParam("artifact_type", Artifact::typeToProto(type))});
    return true;
}

bool ArtifactList::sellArtifactParts(int32_t type)
{
    Artifact* artifact = getArtifactByType(type);
    if (!artifact || !mStarBase)
        return false;
    // The sale price comes from entry 0 whatever the artifact's level is.
    const plist::Elem entry = plist::getElemByIndex(upgradeConfig("artifact_upgrade"), 0);
    if (!entry)
        return false;
    const int32_t resource =
        resources::getResourceTypeByName(plist::getString(plist::getElem(entry, "sell_cost_resource_type"), ""));
    // The product is taken in 64 bits and capped below: 70000 per part for 40000 parts is
    // 2800000000, which is credited as 2147483647.
    const int64_t amount =
        int64_t(plist::getInt(plist::getElem(entry, "sell_cost_resource_amount"), 0)) * artifact->getPartsCount();
    if (resource >= 0 && resource < resources::numResourceTypes && amount > 0)
        mStarBase->addResource(resource, amount > INT32_MAX ? INT32_MAX : int32_t(amount), false);
    artifact->setPartsCount(0);
    protocol::sendStarBaseAction(protocol::sbaSellExcessArtifactParts,
                                 {NamedUniParam("artifact_type", Artifact::typeToProto(type))});
    return true;
}

bool ArtifactList::setArtifactPlayerSeen(int32_t type)
{
    Artifact* artifact = getArtifactByType(type);
    if (!artifact)
        return false;
    // With nothing unseen and no upgrade to point out, the call succeeds without sending an
    // action, so repeated calls do not load the server.
    if (artifact->countPlayerNotSeen() <= 0 && !artifact->isNeedUpgradeNotification())
        return true;
    artifact->clearPlayerNotSeen();
    protocol::sendStarBaseAction(protocol::sbaArtifactsSetPlayerSeeSetup,
                                 {NamedUniParam("artifact_type", Artifact::typeToProto(type))});
    return true;
}

// The list owns the new artifact and the returned pointer is only borrowed. No action is sent;
// callers report the change if it needs reporting.
Artifact* ArtifactList::addArtifact(int32_t type, int32_t level)
{
    if (!ZYR_CHECK_TEXT(type >= 0 && type < Artifact::numTypes, "type < Artifact::numTypes"))
        return nullptr;
    if (level > Artifact::getMaxLevel())
    {
        ZYR_REPORT("!\"Fail to add artifact, level is too high!\"");
        return nullptr;
    }
    auto artifact = std::make_shared<Artifact>(type, level);
    artifact->setListener(this);
    mArtifacts.push_back(artifact);
    return artifact.get();
}

void ArtifactList::addCompensationArtifacts(int32_t type, int32_t count)
{
    if (!ZYR_CHECK_TEXT(count >= 1, "count >= 1") ||
        !ZYR_CHECK_TEXT(mDuplicateArtifactsSumLevel >= count, "(int)mDuplicateArtifactsSumLevel >= count"))
        return;
    bool ok = false;
    if (Artifact* artifact = getArtifactByType(type))
    {
        // The sum is taken in 64 bits so that a huge count cannot wrap below the maximum. At level
        // 4, a count of 3 leads to level 7, if that is allowed.
        ok = int64_t(artifact->getLevel()) + count <= Artifact::getMaxLevel();
        if (ok)
            artifact->setLevel(artifact->getLevel() + count);
    }
    else
    {
        // Without an artifact of this type, the first of the levels pays for the artifact itself:
        // a count of 3 creates it at level 2.
        ok = count - 1 <= Artifact::getMaxLevel() && addArtifact(type, count - 1) != nullptr;
    }
    if (!ZYR_CHECK_TEXT(ok, "ok"))
        return;
    // The pool shrinks only after the levels were really granted; with 5 left and a count of 3, 2
    // remain.
    mDuplicateArtifactsSumLevel -= count;
    // Only the first use starts the reset period. Later ones find a timestamp and keep it, so
    // spending more levels does not extend the time.
    if (mExpiringResetTimestamp == 0)
    {
        const uint32_t seconds =
            game_tools::parseConfigTimeStr(plist::getString(upgradeConfig("time_for_reset_artifacts"), ""));
        mExpiringResetTimestamp = int32_t(game_tools::getServerTime() + int64_t(seconds));
    }
    protocol::sendStarBaseAction(
        protocol::sbaAddCompensationArtifacts,
        {NamedUniParam("artifact_type", Artifact::typeToProto(type)), NamedUniParam("count", count)});
}

bool ArtifactList::addArtifactParts(int32_t type, int32_t count)
{
    Artifact* artifact = getArtifactByType(type);
    if (artifact)
    {
        artifact->setPartsCount(artifact->getPartsCount() + count);
    }
    else
    {
        artifact = addArtifact(type, 0);
        if (!artifact)
            return false;
        // The first of the parts is the artifact itself.
        if (count >= 2)
            artifact->setPartsCount(count - 1);
    }
    // Turns on the switch that isNeedHUDNotification() asks for before it looks for possible
    // upgrades.
    if (artifact->isNeedUpgradeNotification() && mStarBase)
        mStarBase->getInventory().setUpgradeNotificationsOn();
    return true;
}

bool ArtifactList::isNeedHUDNotification() const
{
    for (const ArtifactPtr& artifact : mArtifacts)
        if (artifact->isShownAsNew())
            return true;
    // New artifacts were already answered above whatever the switch says; it silences only the
    // hint about possible upgrades.
    if (!mStarBase || !mStarBase->getInventory().isUpgradeNotificationsOn())
        return false;
    return std::any_of(mArtifacts.begin(), mArtifacts.end(),
                       [](const ArtifactPtr& artifact) { return artifact->isNeedUpgradeNotification(); });
}

void ArtifactList::update()
{
    // An upgrade's end may change the list (the scripts are told): walk a copy.
    const std::vector<ArtifactPtr> artifacts = mArtifacts;
    // The copied shared pointers also keep each artifact alive during its own update, even if the
    // list drops it meanwhile. Artifacts added during the walk wait for the next call.
    for (const ArtifactPtr& artifact : artifacts)
        artifact->update();
}

// Called by artifacts of the main list. The handler may change the list, so the power refresh
// afterwards relies on the type alone and not on an artifact.
void ArtifactList::onArtifactUpgradeFinished(int32_t artifactType)
{
    if (mStarBase && mStarBase->getEventHandler())
        mStarBase->getEventHandler()->onArtifactUpgradeFinished(artifactType);
    updatePowerFor(artifactType);
}

void ArtifactList::notifyListUpdated(bool applied) const
{
    if (mStarBase && mStarBase->getEventHandler())
        mStarBase->getEventHandler()->onArtifactListUpdated(applied);
}

void ArtifactList::resetArtifacts()
{
    if (mRequestHandle != GSProtocol::GS_HANDLE_INVALID)
        return;
    // Actions still waiting in the batch concern the artifacts as they are now, so they are sent
    // ahead of the request that replaces them.
    protocol::sendActionsForced(false);
    gs_protocol::KeyValues keys;
    mRequestHandle = protocol::makeRequest(kResetArtifactsPath, keys, GSProtocol::getDefaultQueue());
    // Without a request no answer will come, so the failure is announced at once. The handle stays
    // invalid, which leaves a later call free to try again.
    if (!ZYR_CHECK_TEXT(mRequestHandle != GSProtocol::GS_HANDLE_INVALID, "mRequestHandle != GS_HANDLE_INVALID"))
    {
        ZYR_LOG_ERROR("resetArtifacts():error in request \"/proto_gs_api/star_base/owner/reset_artifacts\".\n");
        notifyListUpdated(false);
    }
}

// Finished requests are broadcast to all listeners; a null result means this event is not the
// answer to this list's reset.
void ArtifactList::onEvent(unsigned char id, void* data)
{
    if (const GSProtocol::Response* response = GSProtocol::takeFinished(id, data, mRequestHandle))
        onResetAnswer(*response);
}

void ArtifactList::onResetAnswer(const GSProtocol::Response& response)
{
    bool applied = false;
    if (!GSProtocol::isAnswered(response))
    {
        ZYR_LOG_INFO("onEvent(EVENT_GS_REQUEST_FINISHED):response isn't completed, response is mRequestHandle.\n");
    }
    else
    {
        game_logic::modules::ResetArtifacts answer;
        // The size is checked before parsing because a negative one is not a length. A failed
        // parse changes neither resources nor lists.
        applied = response.dataSize >= 0 && answer.ParseFromArray(response.data, response.dataSize);
        if (!applied)
        {
            ZYR_LOG_WARNING("The reset_artifacts answer does not parse; the artifacts stay as they were\n");
        }
        else
        {
            for (const game_logic::resources::Resource& resource : answer.resources())
            {
                const int32_t type = resources::fromProtoResourceType(resource.type());
                // A resource type that does not map to a known one is skipped, and the rest of the
                // answer still applies.
                if (type >= 0 && type < resources::numResourceTypes && mStarBase)
                    mStarBase->addResource(type, toInt(resource.count()), false);
            }
            load(answer.inventory());
        }
    }
    // Reached on every path, so whoever waits for the reset hears exactly once per answer whether
    // it was applied.
    notifyListUpdated(applied);
}
}  // namespace gameAPI
