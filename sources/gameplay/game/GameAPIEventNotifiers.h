/*
 * Turns a single macro list into two things that have to agree: an enum with one value per event
 * and a constant table with one row per event. Both expansions walk the list in the same order, so
 * an enum value is also the index of its row, and looking up a row is a plain array read. The
 * table is built by the compiler, which lets the handler check argument counts and choose argument
 * types from it while compiling. Other code can expand the list too by passing its own macro as X,
 * as the handler class does to get its named methods.
 */
#pragma once

// The game-state events told to scripts: one row per method of the scripts'
// event handler object, with its arguments in order. The handler's notifier
// methods are made from these rows, and the scripts' contract is checked
// against them; names are the scripts', misspellings included.
//
// Argument kinds: uid (a base object's UID), uinteger (another unsigned
// number), integer (signed), text, boolean, number (a float), elem (a
// property-list element).

#include <cstddef>
#include <cstdint>
#include <iterator>

// X is applied as X(name) or X(name, kind, ...), with nothing between the rows, so each X must
// accept a bare name and supply its own comma or body. A name becomes an enumerator, a method and
// a string, so it must be a unique identifier and cannot be "count". Every row but the last ends
// in a backslash, which has to be added to the last one when a row goes below it. Comments inside
// must use the block form: after the lines are joined, a line comment would swallow all the rows
// behind it.
#define QOR_GAME_API_NOTIFIERS(X)                                                                                      \
    /* Buildings, production and research */                                                                           \
    X(onBuildingCreated, uid)                                                                                          \
    X(onBuildingExpired, uid)                                                                                          \
    X(onUpgradeComplete, uid)                                                                                          \
    X(onUpgradeCancel, uid)                                                                                            \
    X(onBuildingApiUpdatedFromOffer, uid)                                                                              \
    X(onGarbageRemoved, uid)                                                                                           \
    X(onDecorationSold, uid)                                                                                           \
    X(onProductionTroopsStart, uid)                                                                                    \
    X(onProductionTroopCompete, uid)                                                                                   \
    X(onProductionTroopsFinish, uid)                                                                                   \
    X(onProductionTechsStart, uid)                                                                                     \
    X(onProductionTechsCompete, uid)                                                                                   \
    X(onProductionTechsFinish, uid)                                                                                    \
    X(onUnitAddedToProduction, uid, integer, integer)                                                                  \
    X(onTechAddedToProduction, uid, integer, integer)                                                                  \
    X(onUnitUpgradeStarted, uid, integer)                                                                              \
    X(onTechUpgradeStarted, uid, integer)                                                                              \
    X(onUnlockResearchStarted, uid)                                                                                    \
    X(onStarshipUpgradeStart, uid, integer)                                                                            \
    X(onStarshipUpgradeComplete, uid, integer)                                                                         \
    X(onMercenariesCooldownExpired, uid)                                                                               \
    X(onMineBoostStarted, uid)                                                                                         \
    X(onMineBoostFinished, uid)                                                                                        \
    X(onMineAntimatterStart, uid)                                                                                      \
    X(onMineAntimatterStop, uid)                                                                                       \
    /* Drones, player and resources */                                                                                 \
    X(onSpawnAdditionalDron, integer)                                                                                  \
    X(onAdditionalDroneGainedTarget, integer, uid)                                                                     \
    X(onRemoveAdditionalDrone, integer)                                                                                \
    X(onDronesStateChanged)                                                                                            \
    X(onExpChanged)                                                                                                    \
    X(onRankChanged)                                                                                                   \
    X(onCrystalsChange, integer, text)                                                                                 \
    X(onChangeResourcesCount)                                                                                          \
    X(onUpdatePower)                                                                                                   \
    X(onVipLevelUp)                                                                                                    \
    X(onChangeAccountInfo)                                                                                             \
    X(onCorporationChanged)                                                                                            \
    X(onCorporationExpChanged)                                                                                         \
    X(onCorporationLevelChanged)                                                                                       \
    X(onCorporationCrystalsChanged, integer)                                                                           \
    X(onChangePlayerLeague)                                                                                            \
    /* Attack, battle and defense mode */                                                                              \
    X(onLoadingAttackStart)                                                                                            \
    X(onLoadingAttackFinish)                                                                                           \
    X(onBattleTimerSecondsChanged, number)                                                                             \
    X(onDefenseModeWaveStarted, uinteger, number)                                                                      \
    X(onUnitsRecreationFinish, boolean)                                                                                \
    /* Heroes, modules and artifacts */                                                                                \
    X(onHeroLevelUpStarted, integer)                                                                                   \
    X(onHeroLevelUpComplete, integer)                                                                                  \
    X(onHeroLevelUpCancel, integer)                                                                                    \
    X(onHeroRepairCallback, integer)                                                                                   \
    X(onModuleInventoryUpdated, boolean)                                                                               \
    X(onModuleUpgradeFinished, integer, integer)                                                                       \
    X(onArtifactListUpdated, boolean)                                                                                  \
    X(onArtifactUpgradeFinished, integer)                                                                              \
    /* Advisors, boosts, offers, shop and purchases */                                                                 \
    X(onHireAdvisor, integer)                                                                                          \
    X(onFinishAdvisor, integer)                                                                                        \
    X(onBuyMiniboost, integer, integer)                                                                                \
    X(onMiniBoostFinished, integer, integer)                                                                           \
    X(onSpecialOfferUpdate)                                                                                            \
    X(onChangeOffer, integer)                                                                                          \
    X(onCloseOfferPopup)                                                                                               \
    X(onSpecialOfferStartApply)                                                                                        \
    X(onSpecialOfferPurchaseFailed)                                                                                    \
    X(onOffersCrystalPriceLoaded, boolean, integer)                                                                    \
    X(onOfferRewardAction, integer, integer, integer, integer)                                                         \
    X(onVideoPackReady, text)                                                                                          \
    X(onShopOfferPurchaseFinished, boolean)                                                                            \
    X(onBuyCardPack)                                                                                                   \
    X(onPurchaseStart, text)                                                                                           \
    X(onPurchaseSuccess, text)                                                                                         \
    X(onPurchaseFailed, text)                                                                                          \
    X(onCouponApplyResult, integer, text)                                                                              \
    /* Rewarded videos: the granted amount */                                                                          \
    X(onVideoForLuckyWheelCallback, integer)                                                                           \
    X(onForceDebriefingVideoCallback, integer)                                                                         \
    X(onVideoForFreeModulesCallback, integer)                                                                          \
    X(onVideoForPowerUpArmyInBattleCallback, integer)                                                                  \
    X(onVideoForRestoreHeroesInBattleCallback, integer)                                                                \
    X(onVideoForMultiplicationOfResourcesCallback, integer)                                                            \
    X(onVideoForMultiplicationOfMedalsAndPointsCallback, integer)                                                      \
    X(onVideoForFastConstructionCallback, integer)                                                                     \
    X(onVideoAdAvailabilityChange, integer)                                                                            \
    /* Missions, events, quests and daily rewards */                                                                   \
    X(onMissionsLoaded)                                                                                                \
    X(onMissionComplete, integer)                                                                                      \
    X(onMissionStateChanged, integer)                                                                                  \
    X(onEventMissionComplete, integer)                                                                                 \
    X(onEventMissionNew, integer)                                                                                      \
    X(onEventPointsChanged)                                                                                            \
    X(onEventRewardCollected, integer)                                                                                 \
    X(onQuestCompleted, text)                                                                                          \
    X(onQuestRewardClaimed, text)                                                                                      \
    X(onQuestContentDownloadingComplete)                                                                               \
    X(onDailyRewardsLoaded)                                                                                            \
    X(onDailyRewardsTimeIsUp)                                                                                          \
    X(onDailyRewardsDayReached, integer)                                                                               \
    X(onDailyRewardsBuildBuilding, integer)                                                                            \
    X(onRewardsLoaded, boolean)                                                                                        \
    /* PvP, ratings and corporations */                                                                                \
    X(onDuelHistoryLoaded)                                                                                             \
    X(onCurrentDuelStateLoaded, boolean)                                                                               \
    X(onPlayerProfileResponse)                                                                                         \
    X(onGlobalRatingResponse)                                                                                          \
    X(onCountryRatingResponse)                                                                                         \
    X(onCorporationsRatingResponse)                                                                                    \
    X(onCorporationsLeagueRatingResponse)                                                                              \
    X(onStrongestTopListResponse)                                                                                      \
    X(onStrongestTopDuelResponse)                                                                                      \
    X(onPlayerRequestResponse)                                                                                         \
    X(onRecruitingBoardStateResponse)                                                                                  \
    X(onCorpWarsLoaded)                                                                                                \
    X(onCorpMassacreLoaded)                                                                                            \
    X(onPlayerMassacreLoaded)                                                                                          \
    X(onWarRatingLoaded, elem)                                                                                         \
    X(onMassacreRatingLoaded, elem)                                                                                    \
    /* Services */                                                                                                     \
    X(onNetworkError, text, text, text, integer)                                                                       \
    X(onSecretKeyObtained, text, integer)                                                                              \
    X(onSecretKeyValidated, text, integer, integer)                                                                    \
    X(onSecretKeyInvalidated, text)                                                                                    \
    X(onAccountServiceHasConnectedBase)                                                                                \
    X(showDevCenter)

namespace game
{
// The kind selects the C++ type through the handler's ArgType, and with it the push function that
// hands the value to Lua. A new kind needs three additions together: the enumerator, a constant of
// the same name in notifier_rows, and a branch in ArgType. Without that branch it would be treated
// as a property-list element, the type ArgType falls back to.
enum class NotifyArg : uint8_t
{
    // As the first enumerator this is 0, which is also what the unused slots of a row hold. A slot
    // is therefore a real uid only when its index is below numArgs.
    uid,
    // Carried as uint32_t just like uid, so the two look the same to a script. The difference is
    // kept for the contract: in onDefenseModeWaveStarted the first argument is a count or value,
    // not a base object.
    uinteger,
    // Carried as int32_t, so negative values pass through: a crystal change of -25 reaches the
    // script as -25.
    integer,
    text,
    boolean,
    // Passed as a float, so a double given to the notifier is narrowed first. 2.25 survives
    // unchanged, while 0.1 arrives as the nearest float.
    number,
    elem,
};

// The longest rows, onOfferRewardAction and onNetworkError, use all four slots. A fifth argument
// means raising this number, and the handler's test needs another sample text then.
constexpr size_t kMaxNotifyArgs = 4;

// A plain aggregate that can exist at compile time. The handler uses args[I] as a template
// argument and numArgs in a static_assert, so a member that cannot be a constant would stop those
// uses from compiling.
struct NotifierRow
{
    // Points at a string literal made from the row's name, so it stays valid for the whole run and
    // needs no owner.
    const char* method;  // the Lua method called
    // In the order the script method receives them, after the object itself. The entries from
    // numArgs on are filler and must not be read as kinds.
    NotifyArg args[kMaxNotifyArgs];
    // Compared with the number of arguments passed to notify(), so a call with one too few or too
    // many fails to compile.
    uint8_t numArgs;
};

// Values run from 0 without gaps, in list order, and count equals the number of rows. Inserting a
// row in the middle shifts all the values after it. That is harmless inside the program, where
// everything is built from the same list, but the numbers are unfit for saving or sending.
enum class Notifier : uint16_t
{
// Keeps the name and drops the kinds: "onCrystalsChange, integer, text" becomes just
// "onCrystalsChange,". The comma after the last row is what lets count follow.
#define QOR_NOTIFIER_ID(name, ...) name,
    QOR_GAME_API_NOTIFIERS(QOR_NOTIFIER_ID)
#undef QOR_NOTIFIER_ID
        count,
};

namespace notifier_rows
{
// The kind words of the rows, as values.
constexpr NotifyArg uid = NotifyArg::uid;
// The list writes its kinds as bare words, and the table below finds them as these constants
// because it is defined in the same namespace. The nested namespace keeps short names such as text
// and number out of game itself. A row using a word with no constant here does not compile.
constexpr NotifyArg uinteger = NotifyArg::uinteger;
constexpr NotifyArg integer = NotifyArg::integer;
constexpr NotifyArg text = NotifyArg::text;
constexpr NotifyArg boolean = NotifyArg::boolean;
constexpr NotifyArg number = NotifyArg::number;
constexpr NotifyArg elem = NotifyArg::elem;

// Builds one table row and counts its kinds, so the count cannot disagree with the list. For
// example, row("onModuleUpgradeFinished", integer, integer) gives that method, the slots {integer,
// integer, uid, uid} and numArgs 2, where the two trailing uid entries are only zero filler. A
// plain number in place of a kind is rejected, since it does not convert to the scoped enum.
template <class... K>
constexpr NotifierRow row(const char* method, K... kinds)
{
    // Stops the build at a row of five or more kinds, which would not fit into args.
    static_assert(sizeof...(K) <= kMaxNotifyArgs);
    // With no kinds the inner braces are empty, so all four slots are zero and numArgs is 0, as
    // for onExpChanged.
    return NotifierRow{method, {kinds...}, uint8_t(sizeof...(K))};
}

// The comma after the name must appear only when kinds follow. "onExpChanged" becomes
// row("onExpChanged"), and "onUnitUpgradeStarted, uid, integer" becomes
// row("onUnitUpgradeStarted", uid, integer). An unconditional comma would leave
// row("onExpChanged", ) behind, which is a syntax error.
#define QOR_NOTIFIER_ROW(name, ...) row(#name __VA_OPT__(, ) __VA_ARGS__),
// The size is left to the compiler, so it reflects how many rows were really produced and can be
// compared with the enum below. Being inline, the table is one object shared by all the sources
// that include it.
inline constexpr NotifierRow kRows[] = {QOR_GAME_API_NOTIFIERS(QOR_NOTIFIER_ROW)};
#undef QOR_NOTIFIER_ROW
}  // namespace notifier_rows

// Another name for the same table, not a copy. It is a reference to an array of known size, so
// range loops and std::size work on it, and users need not reach into notifier_rows.
inline constexpr const NotifierRow (&kNotifierRows)[size_t(Notifier::count)] = notifier_rows::kRows;
// Guards the rule that a notifier's value is its row's index. Both sides come from the same list,
// so this fails when one of the two expansion macros is changed to give more or less than one item
// per row.
static_assert(std::size(notifier_rows::kRows) == size_t(Notifier::count));

// The argument must be a real notifier: Notifier::count is one past the last row. In a constant
// expression, as in notify(), a value out of range is a compile error; at run time nothing checks
// it. The reference points into the static table and stays valid for the whole run, which is also
// what allows notify() to keep it as a constexpr reference.
constexpr const NotifierRow& notifierRow(Notifier notifier)
{
    // onBuildingCreated is 0 and reads the first row. onUpgradeComplete is 2 and reads the third,
    // with the single kind uid.
    return kNotifierRows[size_t(notifier)];
}
}  // namespace game
