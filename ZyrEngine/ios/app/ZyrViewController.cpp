/*
 * Drives the application through launch, activation and teardown by running lists of named steps
 * in order, and keeps the splash on screen meanwhile. Launch has two halves: initWithParams puts
 * up the splash and creates the analytics centre, whose completion enters continueInit to build
 * the other centres and start the engine through the adopted view. Events can arrive between the
 * halves, so the centre pointers are tested for null on activation and mInvalidated turns away
 * work after teardown. The view must be adopted before initWithParams, since the splash attaches
 * to it and the engine step requires it.
 */
#include "ios/app/ZyrViewController.h"

#include "app/App.h"
#include "core/Assert.h"
#include "foundation/Device.h"
#include "ios/app/ZyrAppDelegate.h"
#include "ios/services/ads/AdCenter.h"
#include "ios/services/gamecenter/GameCenter.h"
#include "ios/services/social/FacebookCenter.h"
#include "uikit/Application.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zyr_ios
{
namespace
{
const uikit::Screen& mainScreen()
{
    // Stands in when there is no application, and is static so that the returned reference stays
    // valid.
    static const uikit::Screen kNoScreen;
    uikit::Application* application = uikit::Application::shared();
    return application ? application->screen() : kNoScreen;
}
}  // namespace

ZyrViewController::ZyrViewController()
{
    ZyrView::setLoadingScreen(this);
}

ZyrViewController::~ZyrViewController()
{
    // During destruction virtual calls no longer reach a subclass, so its onEngineShutdown runs
    // only if invalidate was called before the destructor began.
    invalidate();
    ZyrView::setLoadingScreen(nullptr);
}

std::unique_ptr<FacebookService> ZyrViewController::getFacebookService()
{
    return nullptr;
}

std::vector<std::unique_ptr<AdService>> ZyrViewController::getAdServices()
{
    return {};
}

ZyrViewController* ZyrViewController::get()
{
    ZyrAppDelegate* delegate = ZyrAppDelegate::current();
    return delegate ? delegate->viewController() : nullptr;
}

std::unique_ptr<ZyrMTKView> ZyrViewController::createView()
{
    const uikit::Screen& screen = mainScreen();
    return ZyrMTKView::create(uikit::Rect::make(0, 0, screen.width, screen.height));
}

void ZyrViewController::adoptView(std::unique_ptr<ZyrMTKView> view)
{
    mView = std::move(view);
    // The base class gets a plain pointer while mView keeps ownership, which is why invalidate
    // clears it with setView(nullptr) before destroying the view.
    setView(mView.get());
}

void ZyrViewController::runSteps(const std::vector<Step>& steps)
{
    for (const Step& step : steps)
    {
        // The name goes in before the step runs, so the last entry identifies a step that did not
        // finish, and steps run from inside another are listed after it.
        mTrace.push_back(step.name);
        step.run();
    }
}

void ZyrViewController::initWithParams(const LaunchOptions& options)
{
    runSteps({
        {"setupSplashScreen", [this] { setupSplashScreen(); }},
        {"analyticsCenter",
         [this, options] {
             // The completion holds its own copy of the options because it may run after
             // initWithParams has returned. If it runs inside the constructor, mAnalyticsCenter is
             // still null throughout continueInit.
             mAnalyticsCenter =
                 std::make_unique<AnalyticsCenter>(getAnalyticsServices(), getCrashlyticsService(), getConsentService(),
                                                   options, [this, options] { continueInit(options); });
         }},
    });
}

void ZyrViewController::continueInit(const LaunchOptions& options)
{
    // The consent chain can finish after invalidate; going on would build the centres and start
    // the engine on a controller already torn down.
    if (mInvalidated)
        return;
    mTrace.push_back("continueInit");
    runSteps({
        {"notificationsCenter",
         [this, &options] {
             NotificationsCenter::setUpDevicePermission();
             mNotificationsCenter = std::make_unique<NotificationsCenter>(options);
         }},
        {"facebookCenter",
         [this, options] { mFacebookCenter = std::make_unique<FacebookCenter>(getFacebookService(), options, this); }},
        {"purchaseCenter", [this] { mPurchaseCenter = std::make_unique<PurchaseCenter>(); }},
        {"adCenter", [this] { mAdCenter = std::make_unique<AdCenter>(getAdServices(), this); }},
        {"gameCenter",
         [this] {
             GameCenter::setUpLocalPlayer();
             mGameCenter = std::make_unique<GameCenter>();
         }},
        {"initEngine",
         [this] {
             // A missing view fails the check just as a failed engine start does; the next step
             // relies on this and uses mView without a test.
             const bool res = mView && mView->initEngine();
             ZYR_FATAL_CHECK(res);
         }},
        {"touchAndSplash",
         [this] {
             mView->setMultipleTouchEnabled(true);
             mView->setExclusiveTouch(true);
             if (mLoadingScreen)
                 mView->bringSubviewToFront(mLoadingScreen.get());
         }},
        {"adCenter.onEngineInit", [this] { mAdCenter->onEngineInit(); }},
        {"onEngineInit",
         [this] {
             onEngineInit();
             mEngineStarted = true;
             // An application that became active while the launch's consent
             // chain ran, before the engine and its event bus existed: the
             // engine hears it now (its sound starts inactive until then).
             if (uikit::Application* application = uikit::Application::shared();
                 application && application->state() == uikit::ApplicationState::active)
                 app::onBecomeActive();
         }},
        {"needStartAnimationOnWillAppear", [this] { mNeedStartAnimationOnWillAppear = true; }},
    });
}

void ZyrViewController::setupSplashScreen()
{
    const uikit::Screen& screen = mainScreen();
    // The longer side makes the name independent of orientation. An 812 by 375 screen tries
    // Default-812h-Landscape, Default-812h, Default-Landscape and then Default; the first image in
    // the bundle wins, and with none the name stays empty.
    const int32_t l = int32_t(std::max(screen.width, screen.height));
    const foundation::Bundle& bundle = foundation::mainBundle();
    char name[64];
    std::string image;
    snprintf(name, sizeof name, "Default-%dh-Landscape", l);
    for (const std::string& candidate : {std::string(name), std::string("Default-") + std::to_string(l) + "h",
                                         std::string("Default-Landscape"), std::string("Default")})
        if (bundle.hasImage(candidate))
        {
            image = candidate;
            break;
        }
    mLoadingScreen = std::make_unique<uikit::ImageView>(uikit::Rect::make(0, 0, screen.width, screen.height));
    mLoadingScreen->imageName = image;
    mLoadingScreen->setUserInteractionEnabled(true);  // it swallows touches
    if (mView)
        mView->addSubview(mLoadingScreen.get());
    if (uikit::Application* application = uikit::Application::shared())
        mShowLoadingTextCall = application->performAfterDelay(1.0, [this] {
            mShowLoadingTextCall = 0;
            showLoadingText();
        });
}

void ZyrViewController::showLoadingText()
{
    if (mLoadingIndicator || mLoadingText)
        return;
    const uikit::Screen& screen = mainScreen();
    const float w = screen.width;
    const float h = screen.height;
    const bool tablet = screen.idiom == uikit::UserInterfaceIdiom::pad;
    const bool longPhone = !tablet && std::max(w, h) == 812.0f;
    struct Layout
    {
        uikit::ActivityIndicatorStyle style;
        uikit::Point indicator;
        uikit::Rect label;
        float fontSize;
    };
    // Positions are measured from the right and bottom edges, and the label's middle lines up with
    // the indicator. At 812 by 375 the indicator's centre is (652, 360) and the label spans 672 to
    // 802 across and 345 to 375 down, leaving 10 free at the right.
    const Layout layout = tablet      ? Layout{uikit::ActivityIndicatorStyle::whiteLarge,
                                          {w - 244, h - 48},
                                          uikit::Rect::make(w - 224, h - 63, 224, 30),
                                          28}
                          : longPhone ? Layout{uikit::ActivityIndicatorStyle::white,
                                               {w - 160, h - 15},
                                               uikit::Rect::make(w - 140, h - 30, 130, 30),
                                               16}
                                      : Layout{uikit::ActivityIndicatorStyle::white,
                                               {w - 150, h - 15},
                                               uikit::Rect::make(w - 130, h - 30, 130, 30),
                                               16};
    mLoadingIndicator = std::make_unique<uikit::ActivityIndicatorView>(layout.style);
    mLoadingIndicator->setCenter(layout.indicator);
    mLoadingIndicator->startAnimating();
    mLoadingText = std::make_unique<uikit::Label>(layout.label);
    mLoadingText->fontName = "Courier";
    mLoadingText->fontSize = layout.fontSize;
    mLoadingText->text = foundation::mainBundle().localizedString("Loading");
    mLoadingText->textColor = uikit::Color::white();
    mLoadingText->setBackgroundColor(uikit::Color::clear());
    if (mView)
    {
        mView->addSubview(mLoadingIndicator.get());
        mView->addSubview(mLoadingText.get());
    }
}

void ZyrViewController::onInitialLoadingProgress(int32_t progress)
{
    // Reports that come before the label exists or after the splash is hidden are dropped, not
    // stored, so a new label reads plain "Loading" until the next report.
    if (!mLoadingText)
        return;
    char text[128];
    // Integer division drops the fraction: 4250 shows 42% and 9999 still shows 99%.
    snprintf(text, sizeof text, "%s %d%%", foundation::mainBundle().localizedString("Loading").c_str(), progress / 100);
    mLoadingText->text = text;
}

void ZyrViewController::hideSplashScreen()
{
    uikit::Application* application = uikit::Application::shared();
    if (!application)
        return;
    // Left pending, this call could create the indicator and text after the splash had gone, with
    // no later hide to remove them.
    application->cancelPerform(mShowLoadingTextCall);
    mShowLoadingTextCall = 0;
    // A repeated request replaces the pending one, so the 0.2 seconds start again and the screen
    // is cleared once.
    application->cancelPerform(mHideLoadingScreenCall);
    mHideLoadingScreenCall = application->performAfterDelay(0.2, [this] {
        mHideLoadingScreenCall = 0;
        hideLoadingScreen();
    });
}

void ZyrViewController::hideLoadingScreen()
{
    // Resetting empty pointers does nothing, so this may run again during invalidate after a
    // normal hide.
    mLoadingScreen.reset();
    mLoadingIndicator.reset();
    mLoadingText.reset();
}

void ZyrViewController::onInitialLoadingComplete()
{
    // Unless the game starts them itself (slot 95), the ads start here.
    if (!isManualInitAds() && mAdCenter)
        mAdCenter->start();
}

void ZyrViewController::startAnimation()
{
    if (mView)
        mView->startAnimation();
}

void ZyrViewController::stopAnimation()
{
    if (mView)
        mView->stopAnimation();
}

bool ZyrViewController::needBGRun() const
{
    return mView && mView->needBGRun();
}

void ZyrViewController::onActivate()
{
    if (mInvalidated)
        return;
    // The engine hears of the activation first and the animation starts last. An activation during
    // the consent chain finds centres not yet created; those steps do nothing but are still
    // traced.
    runSteps({
        {"app::onBecomeActive", [] { app::onBecomeActive(); }},
        {"analyticsCenter.onActivate",
         [this] {
             if (mAnalyticsCenter)
                 mAnalyticsCenter->onActivate();
         }},
        {"facebookCenter.onActivate",
         [this] {
             if (mFacebookCenter)
                 mFacebookCenter->onActivate();
         }},
        {"notificationsCenter.onActivate",
         [this] {
             if (mNotificationsCenter)
                 mNotificationsCenter->onActivate();
         }},
        {"gameCenter.onActivate",
         [this] {
             if (mGameCenter)
                 mGameCenter->onActivate();
         }},
        {"startAnimation",
         [this] {
             mNeedStartAnimationOnWillAppear = true;
             startAnimation();
         }},
    });
}

void ZyrViewController::onDeactivate()
{
    if (mInvalidated)
        return;
    app::onResignActive();
    // Cleared so that a viewWillAppear while the application is inactive does not restart the
    // animation.
    mNeedStartAnimationOnWillAppear = false;
    stopAnimation();
}

void ZyrViewController::onEnterBackground()
{
    // After invalidate the view has stopped the engine, so this and the other life-cycle events
    // are no longer passed on.
    if (!mInvalidated)
        app::onEnterBackground();
}

void ZyrViewController::onResumeForeground()
{
    if (!mInvalidated)
        app::onEnterForeground();
}

void ZyrViewController::onReceiveMemoryWarning()
{
    if (!mInvalidated)
        app::onMemoryWarning();
}

void ZyrViewController::invalidate()
{
    if (mInvalidated)
        return;
    // Set before the steps, so a nested invalidate returns at once and life-cycle events raised
    // during teardown are ignored. Nothing here clears it: an invalidated controller cannot be
    // started again.
    mInvalidated = true;
    uikit::Application* application = uikit::Application::shared();
    if (application)
    {
        // Both delayed calls capture this and must not fire once the controller is gone.
        application->cancelPerform(mShowLoadingTextCall);
        application->cancelPerform(mHideLoadingScreenCall);
    }
    // The order matters: frames stop first, the game shuts down while the engine, view and centres
    // still exist, and the view then stops the engine before the centres are released.
    runSteps({
        {"stopAnimation", [this] { stopAnimation(); }},
        // Invalidated while the consent chain still ran: the game never started.
        {"onEngineShutdown",
         [this] {
             if (mEngineStarted)
                 onEngineShutdown();
         }},
        {"view.invalidate",
         [this] {
             if (mView)
                 mView->invalidate();
             setView(nullptr);
             mView.reset();
         }},
        {"purchaseCenter.release", [this] { mPurchaseCenter.reset(); }},
        {"adCenter.release", [this] { mAdCenter.reset(); }},
        {"gameCenter.release", [this] { mGameCenter.reset(); }},
        {"analyticsCenter.release", [this] { mAnalyticsCenter.reset(); }},
        {"notificationsCenter.release", [this] { mNotificationsCenter.reset(); }},
        {"facebookCenter.release", [this] { mFacebookCenter.reset(); }},
        {"clearLoadingScreen", [this] { hideLoadingScreen(); }},
    });
}

void ZyrViewController::viewWillAppear()
{
    if (mNeedStartAnimationOnWillAppear)
        startAnimation();
}

void ZyrViewController::viewWillDisappear()
{
    // The flag is left alone, unlike in onDeactivate, so the animation resumes when the view
    // appears again.
    stopAnimation();
}
}  // namespace zyr_ios
