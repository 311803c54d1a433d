/*
 * Holds a table of platform functions and forwards engine calls to whichever of them are
 * installed. A setter stores a function in its slot under one common pointer type, and the wrapper
 * of the same slot casts it back, calls it and returns an answer. An empty slot is an ordinary
 * case: the wrapper then returns a fixed fallback and calls nothing. The wrappers differ in what
 * they return, either whether a function was there or the function's own result. All of them share
 * the one table, so a setter has to run before its wrapper can have any effect.
 */
#include "core/PlatformCallbacks.h"

#include <cstring>

namespace platform
{
namespace
{
// Any function pointer converts to this type and back unchanged.
using AnyFunction = void (*)();

// Indexed by slot number; null means not installed, which is also the state at program start.
AnyFunction gSlots[kNumCallbackSlots] = {};

// Slots that outlive resetCallbacks.
constexpr CallbackSlot kKeptByReset[] = {slShowAlert,          slAdAction,     slSecondSocialLogin,
                                         slGameServicesLogout, slIsFullScreen, slSetFullScreen};

// Stores over whatever the slot held. Passing null empties the slot again, since the helpers below
// treat null as not installed.
template <typename Fn>
void put(CallbackSlot slot, Fn fn)
{
    gSlots[slot] = reinterpret_cast<AnyFunction>(fn);
}

// Fn must be the type the function was stored with. The cast hides a mismatch from the compiler,
// and calling through another type is undefined behaviour.
template <typename Fn>
Fn get(CallbackSlot slot)
{
    return reinterpret_cast<Fn>(gSlots[slot]);
}

// Installed flag: calls the function, drops its result, answers whether there was one.
template <typename Fn, typename... Args>
bool callFlag(CallbackSlot slot, Args... args)
{
    Fn fn = get<Fn>(slot);
    if (!fn)
        return false;
    fn(args...);
    return true;
}

// Passed result: the function's answer, or `empty` when there is none.
template <typename Fn, typename R, typename... Args>
R callPass(CallbackSlot slot, R empty, Args... args)
{
    Fn fn = get<Fn>(slot);
    return fn ? R(fn(args...)) : empty;
}

// Text answers come through a zeroed scratch one byte longer than the size
// the platform is given, so a platform that fills all of it without a
// terminating zero still leaves a terminated text.
template <typename Fn, typename... Args>
bool callText(CallbackSlot slot, TextAnswer& out, Args... args)
{
    Fn fn = get<Fn>(slot);
    if (!fn)
        return false;
    char scratch[kTextAnswerSize + 1] = {};
    // The scratch and its size follow the caller's own arguments, so a function used here has to
    // take them last: getClientInfo leads to a call with kind, scratch, size.
    const bool answered = fn(args..., scratch, kTextAnswerSize);
    // On a false answer the scratch is dropped and `out` keeps its earlier content, even if the
    // platform wrote something.
    if (answered)
        out = scratch;
    return answered;
}
}  // namespace

// Each line below makes one setter. It takes a typed function, so the compiler checks the
// signature at the point of installation, the last place where the type is still known.
#define ZYR_PLATFORM_SETTER(name, slot, type)                                                                          \
    void name(type fn)                                                                                                 \
    {                                                                                                                  \
        put(slot, fn);                                                                                                 \
    }

// The slot and type of a line must agree with those in the wrapper that reads the slot: setOpenURL
// stores a TextArgFn in slOpenURL, and openURL fetches a TextArgFn from it. When one side changes,
// change the other as well.
ZYR_PLATFORM_SETTER(setRenderText, slRenderText, RenderTextFn)
ZYR_PLATFORM_SETTER(setOnInitialLoadingComplete, slOnInitialLoadingComplete, NotifyFn)
ZYR_PLATFORM_SETTER(setOnInitialLoadingProgress, slOnInitialLoadingProgress, ProgressFn)
ZYR_PLATFORM_SETTER(setHideSplashScreen, slHideSplashScreen, NotifyFn)
ZYR_PLATFORM_SETTER(setShowMessageBox, slShowMessageBox, ShowMessageBoxFn)
ZYR_PLATFORM_SETTER(setShowAlert, slShowAlert, ShowAlertFn)
ZYR_PLATFORM_SETTER(setSetIdleTimerEnabled, slSetIdleTimerEnabled, BoolArgFn)
ZYR_PLATFORM_SETTER(setGetBackgroundRunTime, slGetBackgroundRunTime, SecondsFn)
ZYR_PLATFORM_SETTER(setOpenURL, slOpenURL, TextArgFn)
ZYR_PLATFORM_SETTER(setAddTextField, slAddTextField, AddTextFieldFn)
ZYR_PLATFORM_SETTER(setRemoveTextField, slRemoveTextField, ResultFn)
ZYR_PLATFORM_SETTER(setComposeMail, slComposeMail, ComposeMailFn)
ZYR_PLATFORM_SETTER(setIsNetworkReachable, slIsNetworkReachable, ResultFn)
ZYR_PLATFORM_SETTER(setRequestProductInfo, slRequestProductInfo, RequestProductInfoFn)
ZYR_PLATFORM_SETTER(setChangePurchaseAPI, slChangePurchaseAPI, IntToResultFn)
ZYR_PLATFORM_SETTER(setSetPurchaseTestMode, slSetPurchaseTestMode, BoolToResultFn)
ZYR_PLATFORM_SETTER(setStartPurchase, slStartPurchase, StartPurchaseFn)
ZYR_PLATFORM_SETTER(setConsumePurchase, slConsumePurchase, ConsumePurchaseFn)
ZYR_PLATFORM_SETTER(setRestorePurchases, slRestorePurchases, CallbackArgFn)
ZYR_PLATFORM_SETTER(setStartSubscription, slStartSubscription, StartSubscriptionFn)
ZYR_PLATFORM_SETTER(setCollectForgottenPurchases, slCollectForgottenPurchases, CallbackToResultFn)
ZYR_PLATFORM_SETTER(setAreSubscriptionsSupported, slAreSubscriptionsSupported, QueryFn)
ZYR_PLATFORM_SETTER(setAreSubscriptionUpdatesSupported, slAreSubscriptionUpdatesSupported, QueryFn)
ZYR_PLATFORM_SETTER(setOpenSubscriptionSettings, slOpenSubscriptionSettings, ResultFn)
ZYR_PLATFORM_SETTER(setExitApplication, slExitApplication, NotifyFn)
ZYR_PLATFORM_SETTER(setGetClientInfo, slGetClientInfo, GetClientInfoFn)
ZYR_PLATFORM_SETTER(setPrepareAd, slPrepareAd, PrepareAdFn)
ZYR_PLATFORM_SETTER(setIsAdAvailable, slIsAdAvailable, IsAdAvailableFn)
ZYR_PLATFORM_SETTER(setShowAd, slShowAd, ShowAdFn)
ZYR_PLATFORM_SETTER(setAdAction, slAdAction, AdActionFn)
ZYR_PLATFORM_SETTER(setSocialLogin, slSocialLogin, SocialFn)
ZYR_PLATFORM_SETTER(setSocialLogout, slSocialLogout, SocialFn)
ZYR_PLATFORM_SETTER(setSocialShare, slSocialShare, SocialShareFn)
ZYR_PLATFORM_SETTER(setSecondSocialLogin, slSecondSocialLogin, SocialFn)
ZYR_PLATFORM_SETTER(setShowWaitAlert, slShowWaitAlert, BoolArgFn)
ZYR_PLATFORM_SETTER(setOnAssertion, slOnAssertion, OnAssertionFn)
ZYR_PLATFORM_SETTER(setGetLanguage, slGetLanguage, ResultFn)
ZYR_PLATFORM_SETTER(setCreateGraphicsContextForLoading, slCreateGraphicsContextForLoading, ResultFn)
ZYR_PLATFORM_SETTER(setReleaseGraphicsContextForLoading, slReleaseGraphicsContextForLoading, ResultFn)
ZYR_PLATFORM_SETTER(setRegisterForPushNotifications, slRegisterForPushNotifications, RegisterForPushFn)
ZYR_PLATFORM_SETTER(setOnRemoteNotification, slOnRemoteNotification, TextArgFn)
ZYR_PLATFORM_SETTER(setScheduleLocalNotification, slScheduleLocalNotification, ScheduleLocalNotificationFn)
ZYR_PLATFORM_SETTER(setCancelLocalNotification, slCancelLocalNotification, TagFn)
ZYR_PLATFORM_SETTER(setCancelAllLocalNotifications, slCancelAllLocalNotifications, NotifyFn)
ZYR_PLATFORM_SETTER(setSetNotificationsAvailabilityCallback, slSetNotificationsAvailabilityCallback,
                    SetAvailabilityCallbackFn)
ZYR_PLATFORM_SETTER(setOnLocalNotification, slOnLocalNotification, TagFn)
ZYR_PLATFORM_SETTER(setOpenApplicationSettings, slOpenApplicationSettings, NotifyFn)
ZYR_PLATFORM_SETTER(setGameServicesSetStatusCallback, slGameServicesSetStatusCallback, SetLoginChangeCallbackFn)
ZYR_PLATFORM_SETTER(setGameServicesIsSupported, slGameServicesIsSupported, QueryFn)
ZYR_PLATFORM_SETTER(setGameServicesLogin, slGameServicesLogin, ResultFn)
ZYR_PLATFORM_SETTER(setGameServicesLoginAgain, slGameServicesLoginAgain, ResultFn)
ZYR_PLATFORM_SETTER(setGameServicesLogout, slGameServicesLogout, ResultFn)
ZYR_PLATFORM_SETTER(setGameServicesIsLoggedIn, slGameServicesIsLoggedIn, QueryFn)
ZYR_PLATFORM_SETTER(setGameServicesGetPlayerName, slGameServicesGetPlayerName, PlayerTextFn)
ZYR_PLATFORM_SETTER(setGameServicesGetPlayerId, slGameServicesGetPlayerId, PlayerTextFn)
ZYR_PLATFORM_SETTER(setGameServicesGetPlayerToken, slGameServicesGetPlayerToken, PlayerTextFn)
ZYR_PLATFORM_SETTER(setGameServicesGetFriends, slGameServicesGetFriends, CallbackArgFn)
ZYR_PLATFORM_SETTER(setGameServicesInviteFriends, slGameServicesInviteFriends, InviteFriendsFn)
ZYR_PLATFORM_SETTER(setGameServicesLoadAchievements, slGameServicesLoadAchievements, LoadAchievementsFn)
ZYR_PLATFORM_SETTER(setGameServicesUpdateAchievement, slGameServicesUpdateAchievement, AchievementProgressFn)
ZYR_PLATFORM_SETTER(setGameServicesShowAchievements, slGameServicesShowAchievements, ResultFn)
ZYR_PLATFORM_SETTER(setGameServicesShowSettings, slGameServicesShowSettings, ResultFn)
ZYR_PLATFORM_SETTER(setGameServicesSubmitScore, slGameServicesSubmitScore, SubmitScoreFn)
ZYR_PLATFORM_SETTER(setGameServicesShowLeaderboards, slGameServicesShowLeaderboards, ResultFn)
ZYR_PLATFORM_SETTER(setShowReview, slShowReview, ResultFn)
ZYR_PLATFORM_SETTER(setGameServicesSaveGame, slGameServicesSaveGame, SaveGameFn)
ZYR_PLATFORM_SETTER(setGameServicesLoadGame, slGameServicesLoadGame, LoadGameFn)
ZYR_PLATFORM_SETTER(setGetPhysicalMemoryKb, slGetPhysicalMemoryKb, Int64Fn)
ZYR_PLATFORM_SETTER(setGetCpuFrequency, slGetCpuFrequency, CpuFrequencyFn)
ZYR_PLATFORM_SETTER(setAnalyticsLogEvent, slAnalyticsLogEvent, AnalyticsLogEventFn)
ZYR_PLATFORM_SETTER(setAnalyticsLogPurchase, slAnalyticsLogPurchase, AnalyticsLogPurchaseFn)
ZYR_PLATFORM_SETTER(setAnalyticsSetCustomParam, slAnalyticsSetCustomParam, AnalyticsSetCustomParamFn)
ZYR_PLATFORM_SETTER(setAnalyticsSetConversionDataCallback, slAnalyticsSetConversionDataCallback,
                    SetConversionCallbackFn)
ZYR_PLATFORM_SETTER(setConsentGetFlag, slConsentGetFlag, ConsentGetFlagFn)
ZYR_PLATFORM_SETTER(setConsentShowPreferences, slConsentShowPreferences, ResultFn)
ZYR_PLATFORM_SETTER(setCrashSetParams, slCrashSetParams, TextToResultFn)
ZYR_PLATFORM_SETTER(setCrashLogMessage, slCrashLogMessage, CrashLogMessageFn)
ZYR_PLATFORM_SETTER(setGetAvailableStorageSpace, slGetAvailableStorageSpace, StorageSpaceFn)
ZYR_PLATFORM_SETTER(setIsIphoneX, slIsIphoneX, QueryFn)
ZYR_PLATFORM_SETTER(setIsFullScreen, slIsFullScreen, QueryFn)
ZYR_PLATFORM_SETTER(setSetFullScreen, slSetFullScreen, BoolArgFn)
ZYR_PLATFORM_SETTER(setExcludeFromBackup, slExcludeFromBackup, TextToResultFn)
ZYR_PLATFORM_SETTER(setGetHostPlatformId, slGetHostPlatformId, IntOutFn)
ZYR_PLATFORM_SETTER(setGetLaunchParam, slGetLaunchParam, GetLaunchParamFn)
ZYR_PLATFORM_SETTER(setGetAccountIdOverride, slGetAccountIdOverride, TextOutFn)
ZYR_PLATFORM_SETTER(setGetLaunchParamString, slGetLaunchParamString, GetLaunchParamStringFn)
ZYR_PLATFORM_SETTER(setFillClientInfo, slFillClientInfo, FillClientInfoFn)
ZYR_PLATFORM_SETTER(setInstallConversionCallback, slInstallConversionCallback, InstallConversionCallbackFn)
ZYR_PLATFORM_SETTER(setStartAdService, slStartAdService, NotifyFn)
ZYR_PLATFORM_SETTER(setGenerateUuid, slGenerateUuid, UuidOutFn)

#undef ZYR_PLATFORM_SETTER

void resetCallbacks()
{
    AnyFunction kept[kNumCallbackSlots] = {};
    for (CallbackSlot slot : kKeptByReset)
        kept[slot] = gSlots[slot];
    memcpy(gSlots, kept, sizeof(gSlots));
}

// Empties every slot, including those that resetCallbacks keeps.
void clearCallbacks()
{
    memset(gSlots, 0, sizeof(gSlots));
}

// Takes a plain number and checks its range before indexing, so a value of kNumCallbackSlots or
// more answers false instead of reading past the table.
bool isInstalled(uint32_t slot)
{
    return slot < kNumCallbackSlots && gSlots[slot] != nullptr;
}

// The answer is the platform function's own. Without one it is false, and buffer and result are
// left as the caller passed them.
bool renderText(const TextRenderRequest* request, void* buffer, uint32_t bufferSize, TextRenderResult* result)
{
    return callPass<RenderTextFn>(slRenderText, false, request, buffer, bufferSize, result);
}

bool onInitialLoadingComplete()
{
    return callFlag<NotifyFn>(slOnInitialLoadingComplete);
}

bool onInitialLoadingProgress(void* progress)
{
    return callFlag<ProgressFn>(slOnInitialLoadingProgress, progress);
}

bool hideSplashScreen()
{
    return callFlag<NotifyFn>(slHideSplashScreen);
}

// When this returns false nothing was shown and onClose will not be called from here, so a caller
// waiting for it has to go on by itself.
bool showMessageBox(const char* title, const char* text, VoidCallback onClose)
{
    return callFlag<ShowMessageBoxFn>(slShowMessageBox, title, text, onClose);
}

// Calls the installed function; setSetIdleTimerEnabled is the one that installs it. The doubled
// "Set" marks the setter in the same way for setFullScreen and setPurchaseTestMode.
bool setIdleTimerEnabled(bool enabled)
{
    return callFlag<BoolArgFn>(slSetIdleTimerEnabled, enabled);
}

// 0 seconds is also the answer when no function is installed.
int32_t getBackgroundRunTime()
{
    return callPass<SecondsFn>(slGetBackgroundRunTime, 0);
}

// True says that the request was handed over, not that the address was opened.
bool openURL(const char* url)
{
    return callFlag<TextArgFn>(slOpenURL, url);
}

int32_t addTextField(float x, float y, float w, float h, const char* fontName, float fontSize, int32_t maxLength,
                     const char* text, const char* placeholder, uint32_t colour, TextFieldListener* listener,
                     uint64_t options)
{
    // The arguments go on in the same order. Their types are deduced from the parameters of this
    // wrapper, so they must convert to those of AddTextFieldFn.
    return callPass<AddTextFieldFn>(slAddTextField, 0, x, y, w, h, fontName, fontSize, maxLength, text, placeholder,
                                    colour, listener, options);
}

int32_t removeTextField()
{
    return callPass<ResultFn>(slRemoveTextField, 0);
}

// Unlike openURL, this passes on the platform's own answer, so false can mean a refusal as well as
// an empty slot.
bool composeMail(const char* recipient, const char* subject, const char* body)
{
    return callPass<ComposeMailFn>(slComposeMail, false, recipient, subject, body);
}

int32_t isNetworkReachable()
{
    return callPass<ResultFn>(slIsNetworkReachable, 0);
}

// Each list travels with its own count. The pointers are handed on as they are, and nothing is
// copied here.
int32_t requestProductInfo(const char* const* productIds, int32_t numProducts, const char* const* subscriptionIds,
                           int32_t numSubscriptions, ResultCallback callback)
{
    return callPass<RequestProductInfoFn>(slRequestProductInfo, 0, productIds, numProducts, subscriptionIds,
                                          numSubscriptions, callback);
}

int32_t changePurchaseAPI(int32_t api)
{
    return callPass<IntToResultFn>(slChangePurchaseAPI, 0, api);
}

int32_t setPurchaseTestMode(bool testMode)
{
    return callPass<BoolToResultFn>(slSetPurchaseTestMode, 0, testMode);
}

// With an empty slot the callback is dropped and 0 is the only sign of it. The same holds for the
// other purchase calls that take a callback.
int32_t startPurchase(const char* itemId, const void* item, bool consumable, ResultCallback callback)
{
    return callPass<StartPurchaseFn>(slStartPurchase, 0, itemId, item, consumable, callback);
}

int32_t consumePurchase(const char* itemId, const void* item, ResultCallback callback)
{
    return callPass<ConsumePurchaseFn>(slConsumePurchase, 0, itemId, item, callback);
}

int32_t startSubscription(const char* itemId, const void* item, const char* replacedId, ResultCallback callback)
{
    // A null replacedId goes on as an empty text, so the platform function does not have to handle
    // null for it. The other pointers are passed unchanged.
    return callPass<StartSubscriptionFn>(slStartSubscription, 0, itemId, item, replacedId ? replacedId : "", callback);
}

int32_t collectForgottenPurchases(ResultCallback callback)
{
    return callPass<CallbackToResultFn>(slCollectForgottenPurchases, 0, callback);
}

bool areSubscriptionsSupported()
{
    return callPass<QueryFn>(slAreSubscriptionsSupported, false);
}

bool areSubscriptionUpdatesSupported()
{
    return callPass<QueryFn>(slAreSubscriptionUpdatesSupported, false);
}

int32_t openSubscriptionSettings()
{
    return callPass<ResultFn>(slOpenSubscriptionSettings, 0);
}

bool exitApplication()
{
    return callFlag<NotifyFn>(slExitApplication);
}

// `out` comes first in the helper call but is not given to the platform, which receives a scratch
// buffer instead; `out` changes only on a true answer.
bool getClientInfo(int32_t kind, TextAnswer& out)
{
    return callText<GetClientInfoFn>(slGetClientInfo, out, kind);
}

// True means that the request reached the platform. Whether an ad was loaded is not part of this
// answer; isAdAvailable returns the platform's own result.
bool prepareAd(int32_t network, const char* unitId, AdLoadCallback callback, int32_t videoKind)
{
    return callFlag<PrepareAdFn>(slPrepareAd, network, unitId, callback, videoKind);
}

bool isAdAvailable(int32_t network, const char* unitId, int32_t videoKind)
{
    return callPass<IsAdAvailableFn>(slIsAdAvailable, false, network, unitId, videoKind);
}

// False means that no function took the request, and the callback is then not called from here.
bool showAd(int32_t network, const char* unitId, AdShowCallback callback, int32_t videoKind)
{
    return callFlag<ShowAdFn>(slShowAd, network, unitId, callback, videoKind);
}

// This slot is listed in kKeptByReset, so the call still works after resetCallbacks while
// prepareAd and showAd need their functions installed again.
bool adAction(int32_t network, const char* action)
{
    return callFlag<AdActionFn>(slAdAction, network, action);
}

int32_t socialLogin(SocialCallback callback)
{
    return callPass<SocialFn>(slSocialLogin, 0, callback);
}

int32_t socialLogout(SocialCallback callback)
{
    return callPass<SocialFn>(slSocialLogout, 0, callback);
}

int32_t socialShare(const char* link, const char* message, SocialCallback callback)
{
    return callPass<SocialShareFn>(slSocialShare, 0, link, message, callback);
}

// Survives resetCallbacks, unlike the slots of socialLogin and socialLogout.
int32_t secondSocialLogin(SocialCallback callback)
{
    return callPass<SocialFn>(slSecondSocialLogin, 0, callback);
}

bool showWaitAlert(bool show)
{
    return callFlag<BoolArgFn>(slShowWaitAlert, show);
}

// Missing additional information becomes an empty text, while file and expression are passed as
// they are. The answer tells the caller whether any function took the assertion.
bool onAssertion(const char* file, int32_t line, const char* expression, const char* additionalInfo)
{
    return callFlag<OnAssertionFn>(slOnAssertion, file, line, expression, additionalInfo ? additionalInfo : "");
}

int32_t getLanguage()
{
    // The fallback here is 18 and not 0, so an empty slot looks the same as a platform that
    // answers 18.
    return callPass<ResultFn>(slGetLanguage, 18);
}

int32_t createGraphicsContextForLoading()
{
    return callPass<ResultFn>(slCreateGraphicsContextForLoading, 0);
}

int32_t releaseGraphicsContextForLoading()
{
    return callPass<ResultFn>(slReleaseGraphicsContextForLoading, 0);
}

int32_t registerForPushNotifications(PushTokenCallback callback)
{
    return callPass<RegisterForPushFn>(slRegisterForPushNotifications, 0, callback);
}

// Nothing tells the caller whether a function was installed; with an empty slot the payload is
// dropped.
void onRemoteNotification(const char* payload)
{
    callFlag<TextArgFn>(slOnRemoteNotification, payload);
}

int32_t scheduleLocalNotification(const char* message, const char* action, int32_t delaySeconds, int32_t tag,
                                  bool withSound, bool withVibration, const char* iconName)
{
    // Only a null iconName is replaced by an empty text; message and action go on unchanged, null
    // or not.
    return callPass<ScheduleLocalNotificationFn>(slScheduleLocalNotification, 0, message, action, delaySeconds, tag,
                                                 withSound, withVibration, iconName ? iconName : "");
}

// True if a cancel function was called; whether a notification with this tag existed is not
// reported.
bool cancelLocalNotification(int32_t tag)
{
    return callFlag<TagFn>(slCancelLocalNotification, tag);
}

bool cancelAllLocalNotifications()
{
    return callFlag<NotifyFn>(slCancelAllLocalNotifications);
}

// Hands the callback to the platform once, at the time of the call. If the platform function is
// installed later, this has to be called again, because the callback is not stored here.
bool setNotificationsAvailabilityCallback(AvailabilityCallback callback)
{
    return callFlag<SetAvailabilityCallbackFn>(slSetNotificationsAvailabilityCallback, callback);
}

void onLocalNotification(int32_t tag)
{
    callFlag<TagFn>(slOnLocalNotification, tag);
}

// As with the notifications callback, an empty slot means that the callback is lost, and false is
// the sign of it.
bool gameServicesSetStatusCallback(LoginChangeCallback callback)
{
    return callFlag<SetLoginChangeCallbackFn>(slGameServicesSetStatusCallback, callback);
}

bool gameServicesIsSupported()
{
    return callPass<QueryFn>(slGameServicesIsSupported, false);
}

int32_t gameServicesLogin()
{
    return callPass<ResultFn>(slGameServicesLogin, 0);
}

int32_t gameServicesLoginAgain()
{
    return callPass<ResultFn>(slGameServicesLoginAgain, 0);
}

// Stays installed through resetCallbacks, whereas the login functions do not.
int32_t gameServicesLogout()
{
    return callPass<ResultFn>(slGameServicesLogout, 0);
}

bool gameServicesIsLoggedIn()
{
    return callPass<QueryFn>(slGameServicesIsLoggedIn, false);
}

bool gameServicesGetPlayerName(TextAnswer& out)
{
    // The template arguments are written out so that `out` travels as TextAnswer&. Deduced, it
    // would be passed by value and the platform would fill a copy that is thrown away.
    return callPass<PlayerTextFn, bool, TextAnswer&>(slGameServicesGetPlayerName, false, out);
}

bool gameServicesGetPlayerId(TextAnswer& out)
{
    return callPass<PlayerTextFn, bool, TextAnswer&>(slGameServicesGetPlayerId, false, out);
}

bool gameServicesGetPlayerToken(TextAnswer& out)
{
    return callPass<PlayerTextFn, bool, TextAnswer&>(slGameServicesGetPlayerToken, false, out);
}

int32_t gameServicesShowAchievements()
{
    return callPass<ResultFn>(slGameServicesShowAchievements, 0);
}

int32_t gameServicesShowSettings()
{
    return callPass<ResultFn>(slGameServicesShowSettings, 0);
}

// 0 is returned for an empty slot, and the callback is then not called from here.
int32_t gameServicesLoadAchievements(AchievementsCallback callback)
{
    return callPass<LoadAchievementsFn>(slGameServicesLoadAchievements, 0, callback);
}

int32_t gameServicesUpdateAchievement(const char* achievementId, double percent, ResultCallback callback)
{
    return callPass<AchievementProgressFn>(slGameServicesUpdateAchievement, 0, achievementId, percent, callback);
}

// The score comes before the leaderboard id, in the order in which SubmitScoreFn is called.
int32_t gameServicesSubmitScore(int64_t score, const char* leaderboardId)
{
    return callPass<SubmitScoreFn>(slGameServicesSubmitScore, 0, score, leaderboardId);
}

int32_t gameServicesShowLeaderboards()
{
    return callPass<ResultFn>(slGameServicesShowLeaderboards, 0);
}

int32_t showReview()
{
    return callPass<ResultFn>(slShowReview, 0);
}

// Passes the data pointer on without copying it. With an empty slot nothing is saved, the result
// is 0 and the callback does not run.
int32_t gameServicesSaveGame(const void* data, uint32_t size, const char* name, SaveGameCallback callback)
{
    return callPass<SaveGameFn>(slGameServicesSaveGame, 0, data, size, name, callback);
}

int32_t gameServicesLoadGame(const char* name, LoadGameCallback callback)
{
    return callPass<LoadGameFn>(slGameServicesLoadGame, 0, name, callback);
}

int64_t getPhysicalMemoryKb()
{
    // The cast makes the result type 64 bits wide. With a plain 0 it would be deduced as int, and
    // a large answer would be cut down before it is returned.
    return callPass<Int64Fn>(slGetPhysicalMemoryKb, int64_t(0));
}

// *hz is touched only by the platform function, so after false the caller should not count on it
// holding a frequency.
bool getCpuFrequency(uint64_t* hz)
{
    return callPass<CpuFrequencyFn>(slGetCpuFrequency, false, hz);
}

int32_t analyticsLogEvent(int32_t kind, const char* name, const char* parameters)
{
    return callPass<AnalyticsLogEventFn>(slAnalyticsLogEvent, 0, kind, name, parameters);
}

int32_t analyticsSetCustomParam(int32_t kind, const char* name, const char* value)
{
    return callPass<AnalyticsSetCustomParamFn>(slAnalyticsSetCustomParam, 0, kind, name, value);
}

int32_t analyticsSetConversionDataCallback(ConversionCallback callback)
{
    return callPass<SetConversionCallbackFn>(slAnalyticsSetConversionDataCallback, 0, callback);
}

// With an empty slot the result is 0 and *out is not written, so the caller has to set it
// beforehand if it reads it regardless.
int32_t consentGetFlag(int32_t flag, uint8_t* out)
{
    return callPass<ConsentGetFlagFn>(slConsentGetFlag, 0, flag, out);
}

int32_t consentShowPreferences()
{
    return callPass<ResultFn>(slConsentShowPreferences, 0);
}

int32_t crashSetParams(const char* text)
{
    return callPass<TextToResultFn>(slCrashSetParams, 0, text);
}

int32_t crashLogMessage(const char* text)
{
    return callPass<CrashLogMessageFn>(slCrashLogMessage, 0, text);
}

int64_t getAvailableStorageSpace(const char* path)
{
    // A 64-bit fallback for the same reason as in getPhysicalMemoryKb: free space in bytes or even
    // smaller units of count must not be narrowed to int.
    return callPass<StorageSpaceFn>(slGetAvailableStorageSpace, int64_t(0), path);
}

bool isIphoneX()
{
    return callPass<QueryFn>(slIsIphoneX, false);
}

bool isFullScreen()
{
    // The other yes-or-no queries fall back to false; here an empty slot counts as full screen.
    return callPass<QueryFn>(slIsFullScreen, true);
}

// Does nothing when the slot is empty, and the caller is not told.
void setFullScreen(bool fullScreen)
{
    callFlag<BoolArgFn>(slSetFullScreen, fullScreen);
}

int32_t excludeFromBackup(const char* path)
{
    return callPass<TextToResultFn>(slExcludeFromBackup, 0, path);
}

// True means that the function was called with `out`; its own result is dropped. With an empty
// slot *out keeps its value.
bool getHostPlatformId(int32_t* out)
{
    return callFlag<IntOutFn>(slGetHostPlatformId, out);
}

bool getLaunchParam(const char* name, TextAnswer& out)
{
    return callText<GetLaunchParamFn>(slGetLaunchParam, out, name);
}

// TextAnswer& is named so that the platform fills the caller's object. Unlike getLaunchParam there
// is no scratch, and true says only that a function was called, so `out` may be unchanged.
bool getAccountIdOverride(TextAnswer& out)
{
    return callFlag<TextOutFn, TextAnswer&>(slGetAccountIdOverride, out);
}

int32_t getLaunchParamString(const char* name, TextAnswer& out)
{
    // Naming the reference for `out` means naming the types before it too, hence the full list.
    // The int32_t answer is the platform's own, with 0 for an empty slot.
    return callPass<GetLaunchParamStringFn, int32_t, const char*, TextAnswer&>(slGetLaunchParamString, 0, name, out);
}

// The pointer is untyped here and goes on unchanged, so caller and platform function have to agree
// on what it points to.
bool fillClientInfo(void* clientInfo)
{
    return callFlag<FillClientInfoFn>(slFillClientInfo, clientInfo);
}

// Passes the callback on at once and keeps no copy; false means that nobody received it.
bool installConversionCallback(AttributionCallback callback)
{
    return callFlag<InstallConversionCallbackFn>(slInstallConversionCallback, callback);
}

bool startAdService()
{
    return callFlag<NotifyFn>(slStartAdService);
}

// Filled in place through the named reference. After false `out` is untouched, so the caller needs
// its own source for an id.
bool generateUuid(SimpleString<64>& out)
{
    return callFlag<UuidOutFn, SimpleString<64>&>(slGenerateUuid, out);
}
}  // namespace platform
