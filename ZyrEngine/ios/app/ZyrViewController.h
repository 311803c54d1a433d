#pragma once

#include "ios/app/ZyrMTKView.h"
#include "ios/services/analytics/AnalyticsCenter.h"
#include "ios/services/notifications/NotificationsCenter.h"
#include "ios/services/purchase/PurchaseCenter.h"
#include "uikit/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zyr_ios
{
class AdCenter;
class AdService;
class FacebookCenter;
class FacebookService;
class GameCenter;

// What the application was launched with.
struct LaunchOptions
{
    std::string dataFolder;  // the read-only data folder (its parent is the resource folder)
    std::string homeFolder;  // holds the writable storages and the user defaults
    double logEverySeconds = 1.0;
    // The remote notification the application was launched through; null when none.
    NotificationPayload remoteNotification;
};

// The engine's one view controller: shows the splash, runs the start
// sequence (the service centres, then the engine through the view), hands
// the application's life cycle to the engine and shuts everything down in
// reverse. A game subclasses it for its services and its own start and stop.
//
// The start sequence, the activation and the invalidation are lists of
// named steps, traced in order; a service centre joins its list at its
// place when it exists.
class ZyrViewController : public uikit::ViewController, public LoadingScreen
{
public:
    ZyrViewController();
    ~ZyrViewController() override;

    // The application delegate's controller, or null.
    static ZyrViewController* get();

    virtual bool canUseMetalAPI() { return true; }
    // The social centre's service; none by default.
    virtual std::unique_ptr<FacebookService> getFacebookService();
    // The ad centre's services; none by default.
    virtual std::vector<std::unique_ptr<AdService>> getAdServices();
    // False: the ads start themselves when the initial loading completes.
    virtual bool isManualInitAds() { return false; }
    virtual void onEngineInit() {}
    virtual void onEngineShutdown() {}
    // The game's services for the analytics centre; none by default.
    virtual std::vector<std::unique_ptr<AnalyticsService>> getAnalyticsServices() { return {}; }
    virtual std::unique_ptr<CrashlyticsService> getCrashlyticsService() { return nullptr; }
    virtual std::unique_ptr<ConsentService> getConsentService() { return nullptr; }

    // A new Metal view with the main screen's bounds; null without a device.
    std::unique_ptr<ZyrMTKView> createView();
    // Takes the view it controls.
    void adoptView(std::unique_ptr<ZyrMTKView> view);
    ZyrMTKView* engineView() const { return mView.get(); }

    // The start sequence: the splash, then the analytics centre, whose
    // completion runs the second half once the consent chain and the
    // services' set-up are done (at once without a consent service).
    void initWithParams(const LaunchOptions& options);
    void continueInit(const LaunchOptions& options);

    // Slots 1 to 3.
    void onInitialLoadingComplete() override;
    void onInitialLoadingProgress(int32_t progress) override;
    void hideSplashScreen() override;

    void setupSplashScreen();
    void showLoadingText();
    void hideLoadingScreen();

    void startAnimation();
    void stopAnimation();
    bool needBGRun() const;
    void setNeedStartAnimationOnWillAppear(bool on) { mNeedStartAnimationOnWillAppear = on; }

    // The life cycle, from the application delegate.
    void onActivate();
    void onDeactivate();
    virtual void onEnterBackground();
    void onResumeForeground();
    void onReceiveMemoryWarning();
    void invalidate();

    void viewWillAppear();
    void viewWillDisappear();

    // The steps run so far, by name, in order.
    const std::vector<std::string>& trace() const { return mTrace; }
    bool isInvalidated() const { return mInvalidated; }

    FacebookCenter* facebookCenter() const { return mFacebookCenter.get(); }
    AdCenter* adCenter() const { return mAdCenter.get(); }
    GameCenter* gameCenter() const { return mGameCenter.get(); }

    uikit::ImageView* loadingScreen() const { return mLoadingScreen.get(); }
    uikit::ActivityIndicatorView* loadingIndicator() const { return mLoadingIndicator.get(); }
    uikit::Label* loadingText() const { return mLoadingText.get(); }
    AnalyticsCenter* analyticsCenter() const { return mAnalyticsCenter.get(); }
    PurchaseCenter* purchaseCenter() const { return mPurchaseCenter.get(); }
    NotificationsCenter* notificationsCenter() const { return mNotificationsCenter.get(); }

protected:
    struct Step
    {
        const char* name;
        std::function<void()> run;
    };
    void runSteps(const std::vector<Step>& steps);

private:
    std::unique_ptr<ZyrMTKView> mView;
    std::unique_ptr<uikit::ImageView> mLoadingScreen;
    std::unique_ptr<uikit::ActivityIndicatorView> mLoadingIndicator;
    std::unique_ptr<uikit::Label> mLoadingText;
    std::unique_ptr<AnalyticsCenter> mAnalyticsCenter;
    std::unique_ptr<PurchaseCenter> mPurchaseCenter;
    std::unique_ptr<NotificationsCenter> mNotificationsCenter;
    bool mNeedStartAnimationOnWillAppear = false;
    uint64_t mShowLoadingTextCall = 0;  // the pending showLoadingText, 0 when none
    uint64_t mHideLoadingScreenCall = 0;
    bool mInvalidated = false;
    bool mEngineStarted = false;  // onEngineInit ran
    std::vector<std::string> mTrace;
    // The service centres, created by the start's second half.
    std::unique_ptr<FacebookCenter> mFacebookCenter;
    std::unique_ptr<AdCenter> mAdCenter;
    std::unique_ptr<GameCenter> mGameCenter;
};
}  // namespace zyr_ios
