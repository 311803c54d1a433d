#pragma once

#include "common/SimpleString.h"

#include <cstdint>

struct TextRenderRequest;
struct TextRenderResult;

// The portable engine's road to the platform's services: one table of 97
// slots that the platform layer fills with plain functions (a few slots are
// filled by engine modules and called by the platform), and forwarders
// through which the engine calls them. A forwarder answers a fixed default
// while its slot is empty, so a platform without a service leaves it empty.
//
// The table is written on the main thread before the slots are used; the
// forwarders read it without a lock. Slots 43 and 44 are called from the
// resource loader's thread, all others from the main thread.
namespace platform
{
constexpr uint32_t kNumCallbackSlots = 97;
// Text answers (slots 28 and 90) arrive through a scratch buffer of this size.
constexpr uint32_t kTextAnswerSize = 256;
using TextAnswer = SimpleString<kTextAnswerSize>;

// Slot numbers; the order is the table's.
enum CallbackSlot : uint32_t
{
    slRenderText = 0,
    slOnInitialLoadingComplete = 1,
    slOnInitialLoadingProgress = 2,
    slHideSplashScreen = 3,
    slShowMessageBox = 4,
    slShowAlert = 5,
    slSetIdleTimerEnabled = 6,
    slGetBackgroundRunTime = 7,
    slOpenURL = 8,
    slAddTextField = 9,
    slRemoveTextField = 10,
    slReserved11 = 11,
    slReserved12 = 12,
    slReserved13 = 13,
    slComposeMail = 14,
    slIsNetworkReachable = 15,
    slRequestProductInfo = 16,
    slChangePurchaseAPI = 17,
    slSetPurchaseTestMode = 18,
    slStartPurchase = 19,
    slConsumePurchase = 20,
    slRestorePurchases = 21,
    slStartSubscription = 22,
    slCollectForgottenPurchases = 23,
    slAreSubscriptionsSupported = 24,
    slAreSubscriptionUpdatesSupported = 25,
    slOpenSubscriptionSettings = 26,
    slExitApplication = 27,
    slGetClientInfo = 28,
    slReserved29 = 29,
    slPrepareAd = 30,
    slIsAdAvailable = 31,
    slShowAd = 32,
    slReserved33 = 33,
    slReserved34 = 34,
    slAdAction = 35,
    slSocialLogin = 36,
    slSocialLogout = 37,
    slSocialShare = 38,
    slSecondSocialLogin = 39,
    slShowWaitAlert = 40,
    slOnAssertion = 41,
    slGetLanguage = 42,
    slCreateGraphicsContextForLoading = 43,
    slReleaseGraphicsContextForLoading = 44,
    slRegisterForPushNotifications = 45,
    slOnRemoteNotification = 46,
    slScheduleLocalNotification = 47,
    slCancelLocalNotification = 48,
    slCancelAllLocalNotifications = 49,
    slSetNotificationsAvailabilityCallback = 50,
    slOnLocalNotification = 51,
    slOpenApplicationSettings = 52,
    slGameServicesSetStatusCallback = 53,
    slGameServicesIsSupported = 54,
    slGameServicesLogin = 55,
    slGameServicesLoginAgain = 56,
    slGameServicesLogout = 57,
    slGameServicesIsLoggedIn = 58,
    slGameServicesGetPlayerName = 59,
    slGameServicesGetPlayerId = 60,
    slGameServicesGetPlayerToken = 61,
    slGameServicesGetFriends = 62,
    slGameServicesInviteFriends = 63,
    slGameServicesLoadAchievements = 64,
    slGameServicesUpdateAchievement = 65,
    slGameServicesShowAchievements = 66,
    slGameServicesShowSettings = 67,
    slGameServicesSubmitScore = 68,
    slGameServicesShowLeaderboards = 69,
    slShowReview = 70,
    slGameServicesSaveGame = 71,
    slGameServicesLoadGame = 72,
    slGetPhysicalMemoryKb = 73,
    slGetCpuFrequency = 74,
    slAnalyticsLogEvent = 75,
    slAnalyticsLogPurchase = 76,
    slAnalyticsSetCustomParam = 77,
    slAnalyticsSetConversionDataCallback = 78,
    slConsentGetFlag = 79,
    slConsentShowPreferences = 80,
    slCrashSetParams = 81,
    slCrashLogMessage = 82,
    slGetAvailableStorageSpace = 83,
    slIsIphoneX = 84,
    slIsFullScreen = 85,
    slSetFullScreen = 86,
    slExcludeFromBackup = 87,
    slGetHostPlatformId = 88,
    slReserved89 = 89,
    slGetLaunchParam = 90,
    slGetAccountIdOverride = 91,
    slGetLaunchParamString = 92,
    slFillClientInfo = 93,
    slInstallConversionCallback = 94,
    slStartAdService = 95,
    slGenerateUuid = 96,
};

class TextFieldListener;

// Callbacks that the platform calls later, on the main thread.
using VoidCallback = void (*)();
// A result code and the operation's own data (a product list, a purchase, an ad).
using ResultCallback = void (*)(int32_t result, const void* data);
using PushTokenCallback = void (*)(int32_t result, const char* token);
using AvailabilityCallback = void (*)(bool available);
using StatusCallback = void (*)(int32_t oldState, int32_t newState);
using ConversionCallback = bool (*)(int32_t kind, const char* text);
// The social centre's answer: success and the result as an XML property list (null, 0 when none).
using SocialCallback = void (*)(bool success, const uint8_t* data, uint32_t length);
// The game service's login changes: the new state and whether a login was cancelled or failed.
using LoginChangeCallback = void (*)(int32_t loggedIn, bool cancelled);

// One achievement as the game service reports it; texts are zero-terminated.
struct AchievementInfo
{
    char identifier[63];  // ASCII
    double progress;      // percent complete
    bool completed;
    bool hidden;
    char title[63];         // UTF-8
    char description[255];  // UTF-8
};
// The achievement load: success, the records (valid during the call only) and their count.
using AchievementsCallback = void (*)(bool result, const AchievementInfo* records, int32_t count);
// A saved game was written: the game service's error flag and the saved game's name.
using SaveGameCallback = void (*)(bool errorFlag, const char* name);
// A saved game was read: its bytes (null, 0 when none) and the name asked for.
using LoadGameCallback = void (*)(const uint8_t* data, uint32_t length, const char* name);

// Slot function types.
using RenderTextFn = bool (*)(const TextRenderRequest* request, void* buffer, uint32_t bufferSize,
                              TextRenderResult* result);
using NotifyFn = void (*)();
using ProgressFn = void (*)(void* progress);  // 0..10000 as the pointer value
using ShowMessageBoxFn = void (*)(const char* title, const char* text, VoidCallback onClose);
using ShowAlertFn = void (*)(const char* title, const char* text, const char* firstButton, VoidCallback firstCallback,
                             const char* secondButton, VoidCallback secondCallback);
using BoolArgFn = void (*)(bool value);
using SecondsFn = int32_t (*)();
using TextArgFn = void (*)(const char* text);
// Packed options: keyboard kind in the low bits; alignment in bits 32-39,
// constrain to the rectangle 40-47, capitalisation 48-55, attach to the keyboard 56-63.
using AddTextFieldFn = int32_t (*)(float x, float y, float w, float h, const char* fontName, float fontSize,
                                   int32_t maxLength, const char* text, const char* placeholder, uint32_t colour,
                                   TextFieldListener* listener, uint64_t options);
using ResultFn = int32_t (*)();
using QueryFn = bool (*)();
using ComposeMailFn = bool (*)(const char* recipient, const char* subject, const char* body);
using RequestProductInfoFn = int32_t (*)(const char* const* productIds, int32_t numProducts,
                                         const char* const* subscriptionIds, int32_t numSubscriptions,
                                         ResultCallback callback);
using IntToResultFn = int32_t (*)(int32_t value);
using BoolToResultFn = int32_t (*)(bool value);
using StartPurchaseFn = int32_t (*)(const char* itemId, const void* item, bool consumable, ResultCallback callback);
using ConsumePurchaseFn = int32_t (*)(const char* itemId, const void* item, ResultCallback callback);
using CallbackArgFn = void (*)(ResultCallback callback);
using StartSubscriptionFn = int32_t (*)(const char* itemId, const void* item, const char* replacedId,
                                        ResultCallback callback);
using CallbackToResultFn = int32_t (*)(ResultCallback callback);
// Writes a NUL-terminated text of at most bufferSize bytes; non-zero when it did.
using GetClientInfoFn = bool (*)(int32_t kind, char* buffer, uint32_t bufferSize);
// An ad show finished: the network and 1 when it succeeded (a rewarded ad: the reward was granted).
using AdShowCallback = void (*)(int32_t network, int32_t result);
// An ad load finished: the network, the unit id and 1 when loaded.
using AdLoadCallback = void (*)(int32_t network, const char* unitId, int32_t result);
using PrepareAdFn = void (*)(int32_t network, const char* unitId, AdLoadCallback callback, int32_t videoKind);
using IsAdAvailableFn = bool (*)(int32_t network, const char* unitId, int32_t videoKind);
using ShowAdFn = void (*)(int32_t network, const char* unitId, AdShowCallback callback, int32_t videoKind);
using AdActionFn = void (*)(int32_t network, const char* action);
using SocialFn = int32_t (*)(SocialCallback callback);
using SocialShareFn = int32_t (*)(const char* link, const char* message, SocialCallback callback);
using OnAssertionFn = void (*)(const char* file, int32_t line, const char* expression, const char* additionalInfo);
using RegisterForPushFn = int32_t (*)(PushTokenCallback callback);
using ScheduleLocalNotificationFn = int32_t (*)(const char* message, const char* action, int32_t delaySeconds,
                                                int32_t tag, bool withSound, bool withVibration, const char* iconName);
using TagFn = void (*)(int32_t tag);
using SetAvailabilityCallbackFn = void (*)(AvailabilityCallback callback);
using SetLoginChangeCallbackFn = void (*)(LoginChangeCallback callback);
using PlayerTextFn = bool (*)(TextAnswer& out);
using LoadAchievementsFn = int32_t (*)(AchievementsCallback callback);
using AchievementProgressFn = int32_t (*)(const char* achievementId, double percent, ResultCallback callback);
using InviteFriendsFn = void (*)(const char* message, ResultCallback callback);
using SubmitScoreFn = int32_t (*)(int64_t score, const char* leaderboardId);
using SaveGameFn = int32_t (*)(const void* data, uint32_t size, const char* name, SaveGameCallback callback);
using LoadGameFn = int32_t (*)(const char* name, LoadGameCallback callback);
using Int64Fn = int64_t (*)();
using CpuFrequencyFn = bool (*)(uint64_t* hz);
using AnalyticsLogEventFn = int32_t (*)(int32_t kind, const char* name, const char* parameters);
using AnalyticsLogPurchaseFn = void (*)(int32_t kind, const char* name, const char* productId, double usd,
                                        const char* transactionId, const char* parameters);
using AnalyticsSetCustomParamFn = int32_t (*)(int32_t kind, const char* name, const char* value);
using SetConversionCallbackFn = int32_t (*)(ConversionCallback callback);
using ConsentGetFlagFn = int32_t (*)(int32_t flag, uint8_t* out);
using TextToResultFn = int32_t (*)(const char* text);
using CrashLogMessageFn = TextToResultFn;
// Free bytes at the path; -1 or 0 when unknown.
using StorageSpaceFn = int64_t (*)(const char* path);
using IntOutFn = void (*)(int32_t* out);
using GetLaunchParamFn = bool (*)(const char* name, char* buffer, uint32_t bufferSize);
using TextOutFn = void (*)(TextAnswer& out);
using GetLaunchParamStringFn = int32_t (*)(const char* name, TextAnswer& out);
using FillClientInfoFn = void (*)(void* clientInfo);
// Attribution data as a serialised JSON text.
using AttributionCallback = void (*)(const char* text);
using InstallConversionCallbackFn = void (*)(AttributionCallback callback);
using UuidOutFn = void (*)(SimpleString<64>& out);

// Setters: install a function in a slot; null empties it.
void setRenderText(RenderTextFn fn);                                         // 0
void setOnInitialLoadingComplete(NotifyFn fn);                               // 1
void setOnInitialLoadingProgress(ProgressFn fn);                             // 2
void setHideSplashScreen(NotifyFn fn);                                       // 3
void setShowMessageBox(ShowMessageBoxFn fn);                                 // 4
void setShowAlert(ShowAlertFn fn);                                           // 5
void setSetIdleTimerEnabled(BoolArgFn fn);                                   // 6
void setGetBackgroundRunTime(SecondsFn fn);                                  // 7
void setOpenURL(TextArgFn fn);                                               // 8
void setAddTextField(AddTextFieldFn fn);                                     // 9
void setRemoveTextField(ResultFn fn);                                        // 10
void setComposeMail(ComposeMailFn fn);                                       // 14
void setIsNetworkReachable(ResultFn fn);                                     // 15
void setRequestProductInfo(RequestProductInfoFn fn);                         // 16
void setChangePurchaseAPI(IntToResultFn fn);                                 // 17
void setSetPurchaseTestMode(BoolToResultFn fn);                              // 18
void setStartPurchase(StartPurchaseFn fn);                                   // 19
void setConsumePurchase(ConsumePurchaseFn fn);                               // 20
void setRestorePurchases(CallbackArgFn fn);                                  // 21
void setStartSubscription(StartSubscriptionFn fn);                           // 22
void setCollectForgottenPurchases(CallbackToResultFn fn);                    // 23
void setAreSubscriptionsSupported(QueryFn fn);                               // 24
void setAreSubscriptionUpdatesSupported(QueryFn fn);                         // 25
void setOpenSubscriptionSettings(ResultFn fn);                               // 26
void setExitApplication(NotifyFn fn);                                        // 27
void setGetClientInfo(GetClientInfoFn fn);                                   // 28
void setPrepareAd(PrepareAdFn fn);                                           // 30
void setIsAdAvailable(IsAdAvailableFn fn);                                   // 31
void setShowAd(ShowAdFn fn);                                                 // 32
void setAdAction(AdActionFn fn);                                             // 35
void setSocialLogin(SocialFn fn);                                            // 36
void setSocialLogout(SocialFn fn);                                           // 37
void setSocialShare(SocialShareFn fn);                                       // 38
void setSecondSocialLogin(SocialFn fn);                                      // 39
void setShowWaitAlert(BoolArgFn fn);                                         // 40
void setOnAssertion(OnAssertionFn fn);                                       // 41
void setGetLanguage(ResultFn fn);                                            // 42
void setCreateGraphicsContextForLoading(ResultFn fn);                        // 43
void setReleaseGraphicsContextForLoading(ResultFn fn);                       // 44
void setRegisterForPushNotifications(RegisterForPushFn fn);                  // 45
void setOnRemoteNotification(TextArgFn fn);                                  // 46
void setScheduleLocalNotification(ScheduleLocalNotificationFn fn);           // 47
void setCancelLocalNotification(TagFn fn);                                   // 48
void setCancelAllLocalNotifications(NotifyFn fn);                            // 49
void setSetNotificationsAvailabilityCallback(SetAvailabilityCallbackFn fn);  // 50
void setOnLocalNotification(TagFn fn);                                       // 51
void setOpenApplicationSettings(NotifyFn fn);                                // 52
void setGameServicesSetStatusCallback(SetLoginChangeCallbackFn fn);          // 53
void setGameServicesIsSupported(QueryFn fn);                                 // 54
void setGameServicesLogin(ResultFn fn);                                      // 55
void setGameServicesLoginAgain(ResultFn fn);                                 // 56
void setGameServicesLogout(ResultFn fn);                                     // 57
void setGameServicesIsLoggedIn(QueryFn fn);                                  // 58
void setGameServicesGetPlayerName(PlayerTextFn fn);                          // 59
void setGameServicesGetPlayerId(PlayerTextFn fn);                            // 60
void setGameServicesGetPlayerToken(PlayerTextFn fn);                         // 61
void setGameServicesGetFriends(CallbackArgFn fn);                            // 62
void setGameServicesInviteFriends(InviteFriendsFn fn);                       // 63
void setGameServicesLoadAchievements(LoadAchievementsFn fn);                 // 64
void setGameServicesUpdateAchievement(AchievementProgressFn fn);             // 65
void setGameServicesShowAchievements(ResultFn fn);                           // 66
void setGameServicesShowSettings(ResultFn fn);                               // 67
void setGameServicesSubmitScore(SubmitScoreFn fn);                           // 68
void setGameServicesShowLeaderboards(ResultFn fn);                           // 69
void setShowReview(ResultFn fn);                                             // 70
void setGameServicesSaveGame(SaveGameFn fn);                                 // 71
void setGameServicesLoadGame(LoadGameFn fn);                                 // 72
void setGetPhysicalMemoryKb(Int64Fn fn);                                     // 73
void setGetCpuFrequency(CpuFrequencyFn fn);                                  // 74
void setAnalyticsLogEvent(AnalyticsLogEventFn fn);                           // 75
void setAnalyticsLogPurchase(AnalyticsLogPurchaseFn fn);                     // 76
void setAnalyticsSetCustomParam(AnalyticsSetCustomParamFn fn);               // 77
void setAnalyticsSetConversionDataCallback(SetConversionCallbackFn fn);      // 78
void setConsentGetFlag(ConsentGetFlagFn fn);                                 // 79
void setConsentShowPreferences(ResultFn fn);                                 // 80
void setCrashSetParams(TextToResultFn fn);                                   // 81
void setCrashLogMessage(CrashLogMessageFn fn);                               // 82
void setGetAvailableStorageSpace(StorageSpaceFn fn);                         // 83
void setIsIphoneX(QueryFn fn);                                               // 84
void setIsFullScreen(QueryFn fn);                                            // 85
void setSetFullScreen(BoolArgFn fn);                                         // 86
void setExcludeFromBackup(TextToResultFn fn);                                // 87
void setGetHostPlatformId(IntOutFn fn);                                      // 88
void setGetLaunchParam(GetLaunchParamFn fn);                                 // 90
void setGetAccountIdOverride(TextOutFn fn);                                  // 91
void setGetLaunchParamString(GetLaunchParamStringFn fn);                     // 92
void setFillClientInfo(FillClientInfoFn fn);                                 // 93
void setInstallConversionCallback(InstallConversionCallbackFn fn);           // 94
void setStartAdService(NotifyFn fn);                                         // 95
void setGenerateUuid(UuidOutFn fn);                                          // 96

// Empties every slot except 5, 35, 39, 57, 85 and 86. Called near the end of shutdown.
void resetCallbacks();
// Empties every slot, the kept ones too: the table as the program's start
// finds it, for a process that lives through the program's life more than
// once (the tests).
void clearCallbacks();
// Whether a slot holds a function; false for numbers past the table.
bool isInstalled(uint32_t slot);

// Forwarders. "Installed flag": true when a function was installed and called.
// Otherwise the function's answer, or the stated default when the slot is empty
// (0, false or null unless noted). Slots 5, 21, 52, 62 and 63 have no
// forwarder: nothing in the engine calls them.
bool renderText(const TextRenderRequest* request, void* buffer, uint32_t bufferSize, TextRenderResult* result);
bool onInitialLoadingComplete();                                                 // installed flag
bool onInitialLoadingProgress(void* progress);                                   // installed flag
bool hideSplashScreen();                                                         // installed flag
bool showMessageBox(const char* title, const char* text, VoidCallback onClose);  // installed flag
bool setIdleTimerEnabled(bool enabled);                                          // installed flag
int32_t getBackgroundRunTime();
bool openURL(const char* url);  // installed flag
int32_t addTextField(float x, float y, float w, float h, const char* fontName, float fontSize, int32_t maxLength,
                     const char* text, const char* placeholder, uint32_t colour, TextFieldListener* listener,
                     uint64_t options);
int32_t removeTextField();
bool composeMail(const char* recipient, const char* subject, const char* body);
int32_t isNetworkReachable();  // 0 none .. 3
int32_t requestProductInfo(const char* const* productIds, int32_t numProducts, const char* const* subscriptionIds,
                           int32_t numSubscriptions, ResultCallback callback);
int32_t changePurchaseAPI(int32_t api);
int32_t setPurchaseTestMode(bool testMode);
int32_t startPurchase(const char* itemId, const void* item, bool consumable, ResultCallback callback);
int32_t consumePurchase(const char* itemId, const void* item, ResultCallback callback);
int32_t startSubscription(const char* itemId, const void* item, const char* replacedId, ResultCallback callback);
int32_t collectForgottenPurchases(ResultCallback callback);
bool areSubscriptionsSupported();
bool areSubscriptionUpdatesSupported();
int32_t openSubscriptionSettings();
bool exitApplication();  // installed flag
// The text lands in `out` when the platform answers true; empty: false, `out` unchanged.
bool getClientInfo(int32_t kind, TextAnswer& out);
bool prepareAd(int32_t network, const char* unitId, AdLoadCallback callback, int32_t videoKind);  // installed flag
bool isAdAvailable(int32_t network, const char* unitId, int32_t videoKind);
bool showAd(int32_t network, const char* unitId, AdShowCallback callback, int32_t videoKind);  // installed flag
bool adAction(int32_t network, const char* action);                                            // installed flag
int32_t socialLogin(SocialCallback callback);
int32_t socialLogout(SocialCallback callback);
int32_t socialShare(const char* link, const char* message, SocialCallback callback);
int32_t secondSocialLogin(SocialCallback callback);
bool showWaitAlert(bool show);                                                                         // installed flag
bool onAssertion(const char* file, int32_t line, const char* expression, const char* additionalInfo);  // installed flag
int32_t getLanguage();  // empty: 18 (any other language)
int32_t createGraphicsContextForLoading();
int32_t releaseGraphicsContextForLoading();
int32_t registerForPushNotifications(PushTokenCallback callback);
void onRemoteNotification(const char* payload);  // empty: nothing happens
// A null icon name is passed as an empty text.
int32_t scheduleLocalNotification(const char* message, const char* action, int32_t delaySeconds, int32_t tag,
                                  bool withSound, bool withVibration, const char* iconName);
bool cancelLocalNotification(int32_t tag);                                 // installed flag
bool cancelAllLocalNotifications();                                        // installed flag
bool setNotificationsAvailabilityCallback(AvailabilityCallback callback);  // installed flag
void onLocalNotification(int32_t tag);                                     // empty: nothing happens
bool gameServicesSetStatusCallback(LoginChangeCallback callback);          // installed flag
bool gameServicesIsSupported();
int32_t gameServicesLogin();
int32_t gameServicesLoginAgain();
int32_t gameServicesLogout();
bool gameServicesIsLoggedIn();
bool gameServicesGetPlayerName(TextAnswer& out);
bool gameServicesGetPlayerId(TextAnswer& out);
bool gameServicesGetPlayerToken(TextAnswer& out);
int32_t gameServicesShowAchievements();
int32_t gameServicesShowSettings();
int32_t gameServicesLoadAchievements(AchievementsCallback callback);
int32_t gameServicesUpdateAchievement(const char* achievementId, double percent, ResultCallback callback);
int32_t gameServicesSubmitScore(int64_t score, const char* leaderboardId);
int32_t gameServicesShowLeaderboards();
int32_t showReview();
int32_t gameServicesSaveGame(const void* data, uint32_t size, const char* name, SaveGameCallback callback);
int32_t gameServicesLoadGame(const char* name, LoadGameCallback callback);
int64_t getPhysicalMemoryKb();
bool getCpuFrequency(uint64_t* hz);
int32_t analyticsLogEvent(int32_t kind, const char* name, const char* parameters);
int32_t analyticsSetCustomParam(int32_t kind, const char* name, const char* value);
int32_t analyticsSetConversionDataCallback(ConversionCallback callback);
int32_t consentGetFlag(int32_t flag, uint8_t* out);
int32_t consentShowPreferences();
int32_t crashSetParams(const char* text);
int32_t crashLogMessage(const char* text);
// Free bytes at the path; 0 (empty slot) and -1 both mean unknown.
int64_t getAvailableStorageSpace(const char* path);
bool isIphoneX();
bool isFullScreen();                  // empty: true
void setFullScreen(bool fullScreen);  // empty: nothing happens
int32_t excludeFromBackup(const char* path);
bool getHostPlatformId(int32_t* out);  // installed flag; `out` untouched when empty
// As getClientInfo.
bool getLaunchParam(const char* name, TextAnswer& out);
bool getAccountIdOverride(TextAnswer& out);  // installed flag
int32_t getLaunchParamString(const char* name, TextAnswer& out);
bool fillClientInfo(void* clientInfo);                         // installed flag
bool installConversionCallback(AttributionCallback callback);  // installed flag
bool startAdService();                                         // installed flag
bool generateUuid(SimpleString<64>& out);                      // installed flag
}  // namespace platform
