/*
 * Runs one quest of a base from loading to the claim of its reward. load() joins the state saved
 * by the server with the quest's entry in the config, and has to succeed before the other methods
 * make sense. Progress then comes from added amounts, from manual values or from a recount of the
 * base, and the end is announced to the base's event handler. Beside this, a downloadable quest
 * fetches its pictures in steps driven by content events, with mResourcesState and mListening
 * recording how far it got.
 */
#include "gameAPI/logic/Quests/Quest.h"

#include "common/config/Config.h"
#include "common/content/Content.h"
#include "core/Assert.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/plist/PlistAccess.h"
#include "gameAPI/logic/Quests/QuestList.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/logic/buildings/BaseUnitResearch.h"
#include "gameAPI/logic/buildings/Building.h"
#include "gameAPI/logic/buildings/StarPort.h"
#include "gameAPI/logic/modules/Module.h"
#include "gameAPI/protocol/protocol.h"
#include "gameplay/game/GameAPIEventHandler.h"
#include "graphics/TextureLoaders/TextureLoader.h"

#include "quests.pb.h"

#include <algorithm>
#include <cstring>

namespace gameAPI
{
namespace
{
// The position of a name is the action type, so the order must follow the enum. A type added
// without a name would leave a null here, which strcmp() cannot take.
const char* const kActionNames[Quest::numActionTypes] = {
    "build",        "upgrade",       "research", "train",
    "join_corp",    "corp_war",      "corp_win", "extend_star_port_capacity",
    "enter_league", "client_manual",
};

// The content events a quest listens to, in the order of mListening.
constexpr unsigned char kContentEvents[3] = {EVENT_CONTENT_REQUEST_COMPLETE, EVENT_CONTENT_DOWNLOADING_COMPLETE,
                                             EVENT_CONTENT_DOWNLOADING_ERROR};

// Gives -1 for an event outside the table, which listen() and stopListening() take as nothing to
// do.
int32_t listenSlot(unsigned char id)
{
    for (int32_t i = 0; i < 3; ++i)
        if (kContentEvents[i] == id)
            return i;
    return -1;
}

// The group's array of entries in the config "quests"; null without it.
plist::Elem findConfigEntry(const char* group, const char* name)
{
    // The results of these two checks are not used; the condition below is what ends the search.
    ZYR_CHECK_TEXT(name && *name, "name && *name");
    ZYR_CHECK_TEXT(group && *group, "group && *group");
    if (!name || !*name || !group || !*group)
        return plist::Elem();
    const plist::Elem root = config::getConfigByName("quests");
    const plist::Elem allQuests = plist::getElem(root, group);
    if (!ZYR_CHECK_TEXT(bool(allQuests), "allQuests.isValid()"))
        return plist::Elem();
    for (uint32_t i = 0; i < plist::getNumElems(allQuests); ++i)
    {
        const plist::Elem entry = plist::getElemByIndex(allQuests, i);
        // An entry without a name is read as an empty string and cannot match, since an empty name
        // was turned away above. If a name occurs twice, the first entry wins.
        if (strcmp(plist::getString(plist::getElem(entry, "name"), ""), name) == 0)
            return entry;
    }
    return plist::Elem();
}
}  // namespace

// The events hold a plain pointer to this quest, so a registration left behind would call a
// destroyed object.
Quest::~Quest()
{
    for (unsigned char id : kContentEvents)
        stopListening(id);
}

const char* Quest::getActionName(int32_t type)
{
    return type >= 0 && type < numActionTypes ? kActionNames[type] : "";
}

// numActionTypes doubles as the answer for an unknown or null name, and load() turns it into a
// failure.
int32_t Quest::getActionTypeByName(const char* name)
{
    for (int32_t type = 0; type < numActionTypes; ++type)
        if (name && strcmp(name, kActionNames[type]) == 0)
            return type;
    ZYR_REPORT("Unknown action type!");
    return numActionTypes;
}

// On false the fields read up to that point stay set, so the result has to be checked before the
// quest is used.
bool Quest::load(const game_logic::quests::Quest* info, StarBase* starBase)
{
    if (!ZYR_CHECK_TEXT(info && starBase, "info && starBase"))
        return false;
    mStarBase = starBase;
    mName = info->name().c_str();
    mGroup = info->group().c_str();
    mProgress = info->progress();
    mActionCompleted = info->action_completed();
    mActionFailed = info->action_failed();
    // A failed quest is over as a completed one is.
    if (mActionFailed)
        mActionCompleted = true;
    mRewardClaimed = info->reward_claimed();

    // The server supplies the group and the name, while the goal and the reward come from the
    // config. A quest that the config does not know cannot be loaded.
    const plist::Elem entry = findConfigEntry(mGroup.c_str(), mName.c_str());
    if (!entry)
        return false;
    mActionType = getActionTypeByName(plist::getString(plist::getElem(entry, "action"), ""));
    const char* target = plist::getString(plist::getElem(entry, "target"), "");
    switch (mActionType)
    {
    case numActionTypes:
        ZYR_LOG_ERROR("Unknown quest action type!\n");
        return false;
    case atBuildingBuild:
    case atBuildingUpgrade:
        // Building and unit targets must resolve to a real type, because they are later used to
        // look up buildings and research levels.
        mTargetBuildingType = Building::getTypeByName(target);
        if (mTargetBuildingType < 0 || mTargetBuildingType >= buildings::numBuildingTypes)
            return false;
        break;
    case atUnitResearch:
    case atUnitProduction:
        mTargetUnitType = units::getUnitTypeByName(target);
        if (mTargetUnitType < 0 || mTargetUnitType >= units::numUnitTypes)
            return false;
        break;
    case atStarPortCapacity:
        mTargetStarPortCapacity = plist::getInt(plist::getElem(entry, "star_port_capacity"), 0);
        ZYR_CHECK_TEXT(mTargetStarPortCapacity > 0, "mTargetStarPortCapacity > 0");
        break;
    default:
        break;
    }
    mLevel = plist::getInt(plist::getElem(entry, "level"), 0);
    mAmount = plist::getInt(plist::getElem(entry, "amount"), 0);
    mRewardTitan = plist::getInt(plist::getElem(entry, "reward_titan"), 0);
    mRewardEnergy = plist::getInt(plist::getElem(entry, "reward_energy"), 0);
    mRewardCrystals = plist::getInt(plist::getElem(entry, "reward_crystals"), 0);
    const plist::Elem modules = plist::getElem(entry, "reward_modules");
    // One module is the most a reward can hold: further entries of the array are ignored.
    if (plist::getNumElems(modules) > 0)
    {
        const plist::Elem module = plist::getElemByIndex(modules, 0);
        mRewardIsModule = true;
        mRewardModuleType = Module::getTypeByName(plist::getString(plist::getElem(module, "module_type"), ""));
        mRewardModuleLevel = plist::getInt(plist::getElem(module, "module_level"), 0);
        mRewardModuleTier = Module::getTierByName(plist::getString(plist::getElem(module, "module_tier"), ""));
    }
    mDownloadable = plist::getBool(plist::getElem(entry, "downloadable"), false);
    // When present, the newer key decides in both directions: downloadable true with
    // downloadable_new false gives a quest without a download.
    if (plist::getElem(entry, "downloadable_new"))
        mDownloadable = plist::getBool(plist::getElem(entry, "downloadable_new"), false);
    mStartConditionQuestName = plist::getString(plist::getElemByPath(entry, "start_condition.quest_name"), "");

    // Cleared first, so that loading again does not keep the name of a quest that is no longer
    // downloadable.
    mContentName.clear();
    if (mDownloadable)
    {
        SimpleString<128> name;
        // A quest named intro gives quest_intro, or quest_intro_2x when high resolution is
        // enabled.
        name.format("quest_%s%s", mName.c_str(), TextureLoader::isHiResEnabled() ? "_2x" : "");
        // The name comes from the server: one that cannot name a file leaves
        // the quest without pictures.
        if (content::isValidContentName(name.c_str()))
            mContentName = name;
    }
    return true;
}

// Completion is not tested here: a quest that is finished but not yet claimed can still be
// activated.
bool Quest::activate()
{
    if (!ZYR_CHECK_TEXT(!mRewardClaimed, "!mRewardClaimed"))
        return false;
    if (!ZYR_CHECK_TEXT(isStartConditionCompleted(), "startConditionCompleted"))
        return false;
    mIsActive = true;
    return true;
}

bool Quest::isStartConditionCompleted() const
{
    if (!ZYR_CHECK_TEXT(mStarBase, "mStarBase"))
        return false;
    if (mStartConditionQuestName.empty())
        return true;
    const Quest* other = mStarBase->getQuests().findQuest(mStartConditionQuestName.c_str());
    // A required quest that is not in the list does not block this one. If it is there, completing
    // it is not enough; its reward must have been claimed.
    return !other || other->isRewardClaimed();
}

bool Quest::canClaimReward() const
{
    // A failed quest also has mActionCompleted set, so the failure needs a test of its own.
    return mActionCompleted && !mActionFailed && !mRewardClaimed && mStarBase &&
           mStarBase->getMode() == StarBase::modeOwn;
}

bool Quest::claimReward()
{
    if (!ZYR_CHECK_TEXT(canClaimReward(), "can"))
        return false;
    if (mRewardTitan > 0)
        mStarBase->addResource(resources::titan, mRewardTitan, false);
    if (mRewardEnergy > 0)
        mStarBase->addResource(resources::energy, mRewardEnergy, false);
    if (mRewardCrystals > 0)
        mStarBase->addCrystals(mRewardCrystals, "quest");
    // The module of the reward is the server's to grant.
    protocol::sendStarBaseAction(protocol::sbaQuestClaimReward, {protocol::NamedUniParam("quest_id", mName.c_str())});
    // Set before the handler is called, so a second claim made from inside the handler is refused
    // by canClaimReward().
    mRewardClaimed = true;
    mIsActive = false;
    removeContent();
    if (GameAPIEventHandler* handler = mStarBase->getEventHandler())
        handler->onQuestRewardClaimed(mName.c_str());
    return true;
}

// Counts the buildings that meet the goal. For an upgrade to level 3, buildings at levels 2, 3 and
// 5 give 2.
int32_t Quest::countBuildings() const
{
    int32_t count = 0;
    // A star port quest has no target building in its config entry, so the type is fixed here. The
    // cast to StarPort below relies on that.
    const int32_t type = mActionType == atStarPortCapacity ? int32_t(buildings::btStarPort) : mTargetBuildingType;
    const std::vector<Building*>* list = mStarBase->getBuildingsOfType(type);
    if (!list)
        return 0;
    for (const Building* building : *list)
    {
        // A building at level 0 does not count as built.
        if (mActionType == atBuildingBuild)
            count += building->getLevel() >= 1;
        else if (mActionType == atBuildingUpgrade)
            count += building->getLevel() >= mLevel;
        else
            count +=
                static_cast<const StarPort*>(building)->getUnitProducer().getTotalCapacity() >= mTargetStarPortCapacity;
    }
    return count;
}

void Quest::checkAction()
{
    if (!ZYR_CHECK_TEXT(!mActionCompleted && mStarBase, "!mActionCompleted && mStarBase"))
        return;
    switch (mActionType)
    {
    case atBuildingBuild:
    case atBuildingUpgrade:
    case atStarPortCapacity:
        // The progress is replaced by a fresh count and not added to, so repeated checks do no
        // harm. It also means that an amount passed to addProgress() has no effect on these types,
        // and that the progress can go down.
        mProgress = countBuildings();
        if (mProgress >= mAmount)
            setActionCompleted();
        break;
    case atUnitResearch:
        // Research is a matter of reaching the level, so progress stays as it is until then and
        // becomes 1 at the end.
        if (BaseUnitResearch::getUnitCurrentLevel(mTargetUnitType, mStarBase) >= mLevel)
        {
            mProgress = 1;
            setActionCompleted();
        }
        break;
    case atJoinCorp:
        // The id is a C string, and a first character other than zero means that there is a
        // corporation.
        if (*mStarBase->getCorporationInfo().getId())
            setActionCompleted();
        break;
    case atEnterLeague:
        break;
    case atUnitProduction:
    case atCorpWar:
    case atCorpWin:
    case atManual:
        // These types have nothing to recount on the base. They depend on the progress stored by
        // addProgress() or setProgressForManual().
        if (mProgress >= mAmount)
            setActionCompleted();
        break;
    default:
        break;
    }
}

void Quest::addProgress(int32_t amount)
{
    // Progress after the end is normal and is dropped quietly, whereas checkAction() would report
    // it.
    if (mActionCompleted)
        return;
    // Units count only once their research has reached the level of the quest; those produced
    // earlier are not added later.
    if (mActionType == atUnitProduction && BaseUnitResearch::getUnitCurrentLevel(mTargetUnitType, mStarBase) < mLevel)
        return;
    mProgress += amount;
    checkAction();
}

void Quest::setActionCompleted()
{
    if (!ZYR_CHECK_TEXT(!mActionCompleted, "!mActionCompleted"))
        return;
    mActionCompleted = true;
    mActionFailed = false;
    // Comes after both flags are set, so the handler sees the finished state.
    notifyCompleted();
}

void Quest::notifyCompleted() const
{
    if (GameAPIEventHandler* handler = mStarBase ? mStarBase->getEventHandler() : nullptr)
        handler->onQuestCompleted(mName.c_str());
}

void Quest::setProgressForManual(int32_t progress)
{
    if (!ZYR_CHECK_TEXT(mActionType == atManual, "mActionType == atManual"))
        return;
    if (!ZYR_CHECK_TEXT(!mActionCompleted, "!mActionCompleted"))
        return;
    if (progress == mProgress)
        return;
    // With an amount of 5, a progress of 9 becomes 5 and -2 becomes 0. The inner max keeps the
    // upper bound from falling below the lower one, which std::clamp does not allow.
    const int32_t limited = std::clamp(progress, 0, std::max(mAmount, 0));
    // A value beyond the bounds that the stored one already meets changes nothing either.
    if (limited == mProgress)
        return;
    mProgress = limited;
    protocol::sendStarBaseAction(protocol::sbaQuestSetProgress, {protocol::NamedUniParam("quest_name", mName.c_str()),
                                                                 protocol::NamedUniParam("progress", mProgress)});
    // Follows the sending, so the server hears of the new progress before the handler hears of a
    // completion.
    checkAction();
}

void Quest::setCompleteManual()
{
    if (!ZYR_CHECK_TEXT(!mActionCompleted, "!mActionCompleted"))
        return;
    // The server is sent the full amount as progress, whatever mProgress holds; the local value is
    // left as it is.
    protocol::sendStarBaseAction(protocol::sbaQuestSetProgress, {protocol::NamedUniParam("quest_name", mName.c_str()),
                                                                 protocol::NamedUniParam("progress", mAmount)});
    setActionCompleted();
}

void Quest::setFailedManual()
{
    if (!ZYR_CHECK_TEXT(!mActionCompleted, "!mActionCompleted"))
        return;
    protocol::sendStarBaseAction(protocol::sbaQuestSetIsFail, {protocol::NamedUniParam("quest_name", mName.c_str())});
    // The flags are set directly because setActionCompleted() would clear the failure. The handler
    // gets the same call as for a success and has to ask the quest which of the two it was.
    mActionCompleted = true;
    mActionFailed = true;
    notifyCompleted();
}

// More than a query: if the content is missing, the call also tries to start the download, so it
// can simply be repeated until it returns true.
bool Quest::isResourcesLoaded()
{
    if (!mDownloadable)
        return true;
    // A name that cannot be content has no pictures to wait for.
    if (mContentName.empty())
        return true;
    if (!content::isDownloaded(mContentName.c_str()))
    {
        ZYR_LOG_INFO("isResourcesLoaded() not loaded.\n");
        startDownloadResources();
        return false;
    }
    if (mResourcesState == rsLoaded)
        return true;
    // A package that cannot be opened is logged and still counts as loaded, so the caller does not
    // wait forever and the opening is not tried again at each call.
    if (!content::open(mContentName.c_str()))
        ZYR_LOG_INFO("isResourcesLoaded() can't open content.\n");
    mResourcesState = rsLoaded;
    return true;
}

void Quest::startDownloadResources()
{
    if (mContentName.empty())
        return;
    if (mResourcesState == rsDownloading)
    {
        ZYR_LOG_INFO("startDownloadResources() already downloading.\n");
        return;
    }
    if (mResourcesState == rsLoaded || content::isDownloaded(mContentName.c_str()))
    {
        ZYR_LOG_INFO("startDownloadResources() already loaded.\n");
        return;
    }
    // Another download is running, so this one gives way. The state is not changed, and a later
    // call can try again.
    if (content::isDownloading())
    {
        ZYR_LOG_INFO("startDownloadResources() some content is already downloading.\n");
        return;
    }
    // The listener and the state are set before the request, so an answer that comes during the
    // call is not missed.
    listen(EVENT_CONTENT_REQUEST_COMPLETE);
    mResourcesState = rsDownloading;
    const char* names[] = {mContentName.c_str()};
    content::requestContent(names, 1);
}

void Quest::onEvent(unsigned char id, void* data)
{
    switch (id)
    {
    case EVENT_CONTENT_REQUEST_COMPLETE:
    {
        // The download has two steps, the request and the transfer. The listeners for the second
        // are registered before startDownload(), so an event raised at once still arrives.
        stopListening(EVENT_CONTENT_REQUEST_COMPLETE);
        listen(EVENT_CONTENT_DOWNLOADING_COMPLETE);
        listen(EVENT_CONTENT_DOWNLOADING_ERROR);
        // Missing data is read as -1 and so takes the error branch.
        const int32_t status = data ? *static_cast<const int32_t*>(data) : -1;
        if (status != 0)
            ZYR_LOG_INFO("onEvent() EVENT_CONTENT_REQUEST_COMPLETE error.\n");
        else
            content::startDownload();
        break;
    }
    case EVENT_CONTENT_DOWNLOADING_ERROR:
        // Either event ends the transfer, so both listeners are removed in both cases.
        stopListening(EVENT_CONTENT_DOWNLOADING_COMPLETE);
        stopListening(EVENT_CONTENT_DOWNLOADING_ERROR);
        // Stays downloading until the list is loaded again.
        ZYR_LOG_INFO("onEvent() EVENT_CONTENT_DOWNLOADING_ERROR.\n");
        break;
    case EVENT_CONTENT_DOWNLOADING_COMPLETE:
        stopListening(EVENT_CONTENT_DOWNLOADING_COMPLETE);
        stopListening(EVENT_CONTENT_DOWNLOADING_ERROR);
        if (!data)
        {
            ZYR_LOG_INFO("onEvent() EVENT_CONTENT_DOWNLOADING_COMPLETE error.\n");
            break;
        }
        if (GameAPIEventHandler* handler = mStarBase ? mStarBase->getEventHandler() : nullptr)
            handler->onQuestContentDownloadingComplete();
        // The handler just called may have asked isResourcesLoaded(), which opens the content
        // itself; this test avoids opening it twice.
        if (mResourcesState != rsLoaded)
        {
            if (!content::open(mContentName.c_str()))
                ZYR_LOG_INFO("onEvent() can't open content.\n");
            mResourcesState = rsLoaded;
        }
        break;
    default:
        break;
    }
}

void Quest::removeContent()
{
    if (mContentName.empty() || !content::isDownloaded(mContentName.c_str()))
        return;
    content::remove(mContentName.c_str());
    // Back to the first state, otherwise startDownloadResources() would take the removed content
    // for loaded.
    mResourcesState = rsNotLoaded;
}

void Quest::listen(unsigned char id)
{
    const int32_t slot = listenSlot(id);
    // The flag keeps the registration to one per event, so a repeated call changes nothing and a
    // single stopListening() is enough to undo it.
    if (slot < 0 || mListening[slot])
        return;
    event::regListener(id, this);
    mListening[slot] = true;
}

void Quest::stopListening(unsigned char id)
{
    const int32_t slot = listenSlot(id);
    // Calling this without a registration is allowed, and the destructor relies on that when it
    // goes through the whole table.
    if (slot < 0 || !mListening[slot])
        return;
    event::unregListener(id, this);
    mListening[slot] = false;
}
}  // namespace gameAPI
