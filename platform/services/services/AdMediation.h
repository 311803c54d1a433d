#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The ad-mediation service's client kit, in process: settings, a shared
// client that initialises with a configuration, the user-consent privacy
// setting, the mediation debugger, and rewarded (shared per unit id) and
// interstitial ad objects that load, tell their readiness and show. Tests
// script each load's outcome per unit id, each show's outcome (watched,
// closed early, failed to display) and the revenue. Callbacks run at once on
// the caller's thread; in the self-running mode that the program uses, the
// kit completes its own initialisation and answers on the application's main
// queue, as the real kit does.
namespace services::mediation
{
struct Error
{
    int32_t code = 0;
    std::string message;
};

struct Ad
{
    std::string adUnitIdentifier;
    std::string networkName;
    std::string format;  // "REWARDED" or "INTER"
    double revenue = 0.0;
};

// How a show ends: the video played to its end (the reward is granted), the
// player closed it early (no reward), or it could not be displayed.
enum class ShowOutcome : int32_t
{
    watched,
    closed,
    failed,
};

struct Reward
{
    std::string label;
    int32_t amount = 0;
};

class AdDelegate
{
public:
    virtual ~AdDelegate() = default;
    virtual void didLoadAd(const Ad& ad) = 0;
    virtual void didFailToLoadAdForAdUnitIdentifier(const std::string& unitId, const Error& error) = 0;
    virtual void didDisplayAd(const Ad& ad) = 0;
    virtual void didClickAd(const Ad& ad) = 0;
    virtual void didHideAd(const Ad& ad) = 0;
    virtual void didFailToDisplayAd(const Ad& ad, const Error& error) = 0;
    virtual void didRewardUserForAd(const Ad& ad, const Reward& reward) = 0;
};

class RevenueDelegate
{
public:
    virtual ~RevenueDelegate() = default;
    virtual void didPayRevenueForAd(const Ad& ad) = 0;
};

struct Settings
{
    bool verboseLogging = true;
};

// App Tracking Transparency statuses as the configuration reports them.
enum class TrackingStatus : int32_t
{
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorized = 3,
};

struct Configuration
{
    TrackingStatus appTrackingTransparencyStatus = TrackingStatus::notDetermined;
};

// One full-screen ad object of a unit id.
class FullscreenAd : public std::enable_shared_from_this<FullscreenAd>
{
public:
    FullscreenAd(std::string unitId, std::string format) : mUnitId(std::move(unitId)), mFormat(std::move(format)) {}

    const std::string& adUnitIdentifier() const { return mUnitId; }
    void setDelegate(AdDelegate* delegate) { mDelegate = delegate; }
    void setRevenueDelegate(RevenueDelegate* delegate) { mRevenueDelegate = delegate; }
    AdDelegate* delegate() const { return mDelegate; }
    RevenueDelegate* revenueDelegate() const { return mRevenueDelegate; }
    // Reports through the delegate with the outcome scripted for the unit id.
    void loadAd();
    bool isReady() const { return mReady; }
    // Displays, rewards (rewarded ads, when scripted), pays revenue and hides;
    // or reports a display failure when one is scripted.
    void showAd();
    uint32_t loads() const { return mLoads; }

private:
    Ad ad() const;
    void reportLoad(bool ready);
    void reportShow(ShowOutcome outcome);

    std::string mUnitId;
    std::string mFormat;
    AdDelegate* mDelegate = nullptr;
    RevenueDelegate* mRevenueDelegate = nullptr;
    bool mReady = false;
    uint32_t mLoads = 0;
};

class Client
{
public:
    // The one client; the settings of the first call hold.
    static Client& shared(const Settings& settings = Settings());

    const Settings& settings() const { return mSettings; }
    void setMediationProvider(const std::string& provider) { mProvider = provider; }
    const std::string& mediationProvider() const { return mProvider; }
    // The completion runs when the test completes the initialisation.
    void initialize(std::function<void(const Configuration&)> completion);
    bool isInitialized() const { return mInitialized; }
    void showMediationDebugger() { ++mDebuggerShows; }

    // Rewarded ads are shared per unit id; interstitials are made anew.
    std::shared_ptr<FullscreenAd> rewardedAd(const std::string& unitId);
    std::shared_ptr<FullscreenAd> interstitialAd(const std::string& unitId);

    // The privacy setting for user consent; unset: -1.
    static void setHasUserConsent(bool consent) { msUserConsent = consent ? 1 : 0; }
    static int32_t userConsent() { return msUserConsent; }

    // ---- Test controls
    // Forgets everything: a fresh client.
    static void reset();
    void completeInitialization(const Configuration& configuration);
    // Outcomes of the next loads of a unit id, in order; with none scripted a load succeeds.
    void scriptLoads(const std::string& unitId, std::vector<bool> outcomes);
    // Outcomes of the next shows (of any unit), in order; with none scripted a
    // show follows setRewardGranted and setDisplayFails. Kept from before the
    // client exists, so that a program can script them at its start.
    static void scriptShows(const std::vector<ShowOutcome>& outcomes);
    // Self-running: the initialisation completes by itself (authorized
    // tracking), and loads and shows answer on the main queue a turn later.
    static void setSelfRunning(bool selfRunning) { msSelfRunning = selfRunning; }
    static bool isSelfRunning() { return msSelfRunning; }
    void setRewardGranted(bool granted) { mRewardGranted = granted; }
    void setDisplayFails(bool fails) { mDisplayFails = fails; }
    void setRevenue(const std::string& networkName, double revenue)
    {
        mNetworkName = networkName;
        mRevenue = revenue;
    }
    uint32_t debuggerShows() const { return mDebuggerShows; }
    uint32_t initializeCalls() const { return mInitializeCalls; }

private:
    friend class FullscreenAd;
    bool nextLoadSucceeds(const std::string& unitId);
    ShowOutcome nextShowOutcome(bool rewarded);

    Settings mSettings;
    std::string mProvider;
    bool mInitialized = false;
    std::function<void(const Configuration&)> mCompletion;
    uint32_t mInitializeCalls = 0;
    std::map<std::string, std::shared_ptr<FullscreenAd>> mRewarded;
    std::map<std::string, std::deque<bool>> mScriptedLoads;
    bool mRewardGranted = true;
    bool mDisplayFails = false;
    std::string mNetworkName = "AppLovin";
    double mRevenue = 0.0;
    uint32_t mDebuggerShows = 0;
    static inline int32_t msUserConsent = -1;
    static inline std::deque<ShowOutcome> msScriptedShows;
    static inline bool msSelfRunning = false;
};
}  // namespace services::mediation

namespace services
{
// The social network's audience-network client: its advertiser-tracking flag.
class AudienceNetwork
{
public:
    static void setAdvertiserTrackingEnabled(bool enabled) { msTracking.push_back(enabled); }
    // Every value set, in order.
    static const std::vector<bool>& advertiserTracking() { return msTracking; }
    static void reset() { msTracking.clear(); }

private:
    static inline std::vector<bool> msTracking;
};
}  // namespace services
