/*
 * Runs the engine inside one iOS view and answers the engine's platform callbacks. initEngine sets
 * up graphics, fills the start parameters and registers the callbacks before it starts the app;
 * invalidate stops the timers and the app before it releases graphics. A frame goes through
 * drawFrame, which calls update and then draws, while a timer may keep calling update for a
 * limited time after the animation stops. The callbacks are free functions, so they reach the view
 * through gInstance. File-level variables also hold the loading screen, the text-field listener
 * and the open alerts.
 */
#include "ios/app/ZyrView.h"

#include "ios/services/gamecenter/GameCenter.h"

#include "app/App.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/PlatformCallbacks.h"
#include "core/TextFieldListener.h"
#include "foundation/Device.h"
#include "foundation/FileManager.h"
#include "graphics/TextureLoaders/TextureLoader.h"
#include "ios/AccountSettings.h"
#include "ios/ClientInfo.h"
#include "ios/DeviceIdentifier.h"
#include "ios/NetworkReachability.h"
#include "ios/PlatformTextRenderer.h"
#include "ios/UserDefaults.h"
#include "notifications/NotificationCenter.h"
#include "tools/profiler/Profiler.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>

namespace zyr_ios
{
namespace
{
// Set by the constructor and cleared by invalidate, so get() can return null while the view object
// still exists.
ZyrView* gInstance = nullptr;
// Not owned: whoever sets it has to set null before destroying the screen. The loading callbacks
// skip a null one.
LoadingScreen* gLoadingScreen = nullptr;
// Atomic, so the settings callback may store it from another thread while canSendNotifications
// reads it.
std::atomic<bool> gCanSendNotifications{false};
// Run-loop time of the previous engine update, and the application it was
// taken for (its serial: a later application may be made where a freed one
// was): the first update of an application starts from its creation.
double gPreviousUpdate = 0;
uint64_t gPreviousUpdateApplication = 0;
ZyrView::StopBackgroundTask gStopBackgroundTask = nullptr;

// The text-field listener that opened the field, and whether it was accepted.
::platform::TextFieldListener* gTextFieldListener = nullptr;
bool gTextFieldAccepted = false;

// Includes the terminating zero, so a listener receives at most 1023 bytes of text.
constexpr size_t kTextFieldBufferSize = 1024;

const uikit::Screen& mainScreen()
{
    // Returned by reference when no application exists, so it has to outlive the call.
    static const uikit::Screen kNoScreen;
    uikit::Application* application = uikit::Application::shared();
    return application ? application->screen() : kNoScreen;
}

uikit::ViewController* rootViewController()
{
    uikit::Application* application = uikit::Application::shared();
    return application ? application->rootViewController() : nullptr;
}

bool isPad()
{
    return mainScreen().idiom == uikit::UserInterfaceIdiom::pad;
}

// The area the interface is laid out in, 4:3 on a pad and 3:2 otherwise; initEngine derives both
// scales from it.
uikit::Size designSize()
{
    return isPad() ? uikit::Size{1024.0f, 768.0f} : uikit::Size{960.0f, 640.0f};
}

// Copies an ASCII text into a field of the block; false for a text that is
// not ASCII or does not fit (the field is then empty).
bool copyAscii(char* field, size_t capacity, const std::string& text)
{
    // Emptied first, so each refusal below leaves a valid empty string.
    field[0] = 0;
    for (unsigned char c : text)
        if (c > 0x7F)
            return false;
    // Equality is refused too, because the terminator needs a byte: a field of 64 takes at most 63
    // characters.
    if (text.size() >= capacity)
        return false;
    memcpy(field, text.c_str(), text.size() + 1);
    return true;
}
// Takes the capacity from the array type, so it cannot disagree with the field. A pointer will not
// match this overload.
template <size_t N>
bool copyAscii(char (&field)[N], const std::string& text)
{
    return copyAscii(field, N, text);
}

// The persistent device identifier: kept in the user defaults of the home.
std::string deviceIdentifier()
{
    UserDefaults defaults(foundation::preferencesFolder() + "/user_defaults.txt");
    defaults.load();
    return getDeviceId(defaults);
}

// The last complete UTF-8 character within `limit` bytes: a cut never
// leaves half a sequence behind.
size_t utf8CutWithin(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    // text[cut] is the first byte to be dropped. With a limit of 1023 and a two-byte character at
    // bytes 1022 and 1023, text[1023] is a continuation byte, so the cut moves to 1022 and the
    // whole character goes.
    size_t cut = limit;
    // Step back over continuation bytes to the start of the cut character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

// The range counts UTF-16 units while the string holds UTF-8 bytes, so both ends are found as
// prefixes. For "aéb" with location 1, length 1 and "x", the head is "a", upToEnd is "aé" with 3
// bytes, the rest starts at byte 3, and the result is "axb".
std::string replaceUtf16Range(const std::string& text, size_t location, size_t length, const std::string& with)
{
    const std::string head = uikit::utf16Prefix(text, location);
    const std::string upToEnd = uikit::utf16Prefix(text, location + length);
    return head + with + text.substr(upToEnd.size());
}

// Open dialog alerts, owned here until dismissed.
std::vector<std::unique_ptr<ZyrAlertView>> gAlerts;
}  // namespace

ZyrView::ZyrView(const uikit::Rect& frame) : uikit::View(frame)
{
    // The platform functions can reach just one view, so a second one may be made only after the
    // first was invalidated.
    ZYR_FATAL_CHECK(!gInstance);
    setContentScaleFactor(mainScreen().scale);
    gInstance = this;
}

ZyrView::~ZyrView()
{
    removeTextField();
    // Skipped when a derived destructor has already invalidated the view, since that clears
    // gInstance.
    if (gInstance == this)
        invalidate();
}

ZyrView* ZyrView::get()
{
    return gInstance;
}

std::string ZyrView::getDataDir()
{
    return foundation::mainBundle().resourcePath + "/data";
}

void ZyrView::setLoadingScreen(LoadingScreen* screen)
{
    gLoadingScreen = screen;
}

// Screen points times scale. ZyrMTKView falls back to this until its frame state exists, and sizes
// that state with it.
uikit::Size ZyrView::getDrawableSize() const
{
    const uikit::Screen& screen = mainScreen();
    return {screen.width * float(screen.scale), screen.height * float(screen.scale)};
}

bool ZyrView::initEngine()
{
    app::InitParams params;
    app::initDefaultParams(params);

    // Comes first because getDrawableSize below may depend on the graphics state, and because a
    // failure can then return before any callback is registered.
    const int32_t graphics = onInitGraphics();
    if (graphics >= 3)
    {
        ZYR_REPORT("Fail to init graphics subsystem!");
        return false;
    }
    params.renderApi = graphics;

    const std::string resources = foundation::mainBundle().resourcePath;
    const std::string documents = foundation::documentsFolder();
    const std::string deviceId = deviceIdentifier();
    const std::string advertisingId;
    const bool res1 = copyAscii(params.dataPath, getDataDir());
    const bool res2 = copyAscii(params.documentsPath, documents);
    const bool res3 = copyAscii(params.persistentPath, documents);
    const bool res4 = copyAscii(params.cachePath, foundation::cachesFolder());
    const bool res5 = copyAscii(params.resourcePath, resources);
    const bool res6 = copyAscii(params.deviceId, deviceId);
    const bool res7 = copyAscii(params.advertisingId, advertisingId);
    ZYR_LOG_INFO("ZYR Device UID is\n'%s'", deviceId.c_str());
    ZYR_LOG_INFO("ZYR Advertising UID is\n'%s'", advertisingId.c_str());
    // Checked after the log lines, so the identifiers are logged even when a path is too long or
    // not ASCII and the start stops here.
    ZYR_FATAL_CHECK(res1 && res2 && res3 && res4 && res5 && res6 && res7);

    // UI scale: drawable pixels per design unit; touch scale: design units
    // per screen pixel.
    const uikit::Size design = designSize();
    const uikit::Size drawable = getDrawableSize();
    const uikit::Screen& screen = mainScreen();
    // The smaller ratio makes the whole design area fit. A 1136x640 phone drawable against 960x640
    // gives 1.18 and 1.0, so the scale is 1.0 and the spare width stays outside the design area.
    params.uiScale = std::min(drawable.width / design.width, drawable.height / design.height);
    // Uses screen pixels, the unit convert() gives touches in. A 2048x1536 pad gives a ratio of 2,
    // so the touch scale is 0.5 and pixel 1000 becomes design unit 500.
    params.touchScale =
        1.0f / std::min(screen.width * screen.scale / design.width, screen.height * screen.scale / design.height);

    mIsAnimating = false;
    mIsDrawFrameDisabled = false;

    // The callbacks are installed before app::init, so that engine code running during the start
    // already finds them.
    installTextRenderer(params.dataPath);                                              // 0
    ::platform::setOnInitialLoadingComplete(platform::onInitialLoadingComplete);       // 1
    ::platform::setOnInitialLoadingProgress(platform::onInitialLoadingProgress);       // 2
    ::platform::setHideSplashScreen(platform::hideSplashScreen);                       // 3
    ::platform::setShowMessageBox(platform::showMessageBox);                           // 4
    ::platform::setShowAlert(platform::showDialog);                                    // 5
    ::platform::setSetIdleTimerEnabled(platform::setIdleTimerEnabled);                 // 6
    ::platform::setOpenURL(platform::openURL);                                         // 8
    ::platform::setAddTextField(platform::showTextField);                              // 9
    ::platform::setRemoveTextField(platform::hideTextField);                           // 10
    ::platform::setComposeMail(platform::composeMail);                                 // 14
    ::platform::setIsNetworkReachable(platform::isNetworkReachable);                   // 15
    installClientInfo(deviceId);                                                       // 28
    ::platform::setShowWaitAlert(platform::setWaitAlertVisible);                       // 40
    ::platform::setGetLanguage(platform::getLanguage);                                 // 42
    ::platform::setCreateGraphicsContextForLoading(platform::createLoadingContext);    // 43
    ::platform::setReleaseGraphicsContextForLoading(platform::releaseLoadingContext);  // 44
    ::platform::setOpenApplicationSettings(platform::openAppSettings);                 // 52
    ::platform::setGetPhysicalMemoryKb(platform::getPhysicalMemoryKB);                 // 73
    ::platform::setGetAvailableStorageSpace(platform::getFreeDiskSpace);               // 83
    ::platform::setIsIphoneX(platform::isTallPhoneScreen);                             // 84
    ::platform::setExcludeFromBackup(platform::excludeFromBackup);                     // 87
    ::platform::setGenerateUuid(platform::generateUUID);                               // 96
    GameCenter::setupCallbacks();
    account::setSettings(accountSettingsOf(foundation::mainBundle()));

    app::init(params);
    // Set only after app::init, so that invalidate does not shut down an engine that graphics
    // failure kept from starting.
    mEngineStarted = true;
    TextureLoader::setCompressedExtension(".pvrtc");
    // Stays false until the settings request made by startAnimation is answered.
    gCanSendNotifications = false;
    return true;
}

void ZyrView::invalidate()
{
    // Makes a repeated call harmless: the first one clears gInstance at its end.
    if (gInstance != this)
        return;
    stopReachabilityWatch();
    removeTextField();
    // The background timer calls update, which enters the engine, so it has to be gone before the
    // shutdown.
    dropBackgroundTimers();
    if (mEngineStarted)
    {
        app::shutdown();
        mEngineStarted = false;
    }
    // The dialogs' callbacks call into the engine that opened them: they
    // close with it, unanswered, rather than wait for a press that would
    // reach a stopped engine.
    gAlerts.clear();
    // Graphics outlive app::shutdown, so the engine can still release what it made with them.
    onDestroyGraphics();
    gInstance = nullptr;
}

void ZyrView::update()
{
    uikit::Application* application = uikit::Application::shared();
    if (!application)
        return;
    const double now = application->clock().now();
    if (gPreviousUpdateApplication != application->serial())
    {
        // A new application must not inherit the old one's time. If it was created at 10.0 and
        // first updates at 10.5, the step is 0.5 seconds.
        gPreviousUpdate = application->createdAt();
        gPreviousUpdateApplication = application->serial();
    }
    // The step is not clamped: after a pause without updates the engine receives the whole gap at
    // once.
    mLastUpdateSeconds = float(now - gPreviousUpdate);
    app::update(mLastUpdateSeconds);
    gPreviousUpdate = now;
    ++mUpdates;
}

void ZyrView::drawFrame()
{
    // Engine time still advances, but no graphics frame is opened and mFrames does not count it.
    if (mIsDrawFrameDisabled)
    {
        update();
        return;
    }
    profiler::beginFrame();
    static profiler::Node frameNode("frame");
    profiler::ScopedTimer frameTimer(frameNode);
    // Opened before update, so graphics work done during the update also falls inside the frame.
    startFrame();
    update();
    {
        // The inner scope ends the render timer before finishFrame, whose time therefore counts
        // towards the frame but not towards the rendering.
        static profiler::Node renderNode("render");
        profiler::ScopedTimer renderTimer(renderNode);
        app::draw();
    }
    finishFrame();
    // Stopped by hand because its scope lasts to the end of the function, which is after
    // profiler::endFrame.
    profiler::ScopedTimer::stop(frameTimer);
    profiler::endFrame();
    ++mFrames;
    logProgress();
}

void ZyrView::logProgress()
{
    uikit::Application* application = uikit::Application::shared();
    if (mLogEverySeconds <= 0 || !application)
        return;
    const double now = application->clock().now();
    // A negative value means nothing was logged yet; the first frame then logs at once, with time
    // 0.00.
    if (mNextLog < 0)
    {
        mFirstFrameTime = now;
        mNextLog = now;
    }
    if (now >= mNextLog)
    {
        ZYR_LOG_INFO("frame %llu at %.2f s\n", static_cast<unsigned long long>(mFrames), now - mFirstFrameTime);
        // Steps from the planned time and not from now, so lateness does not add up: with an
        // interval of 5, a line written at 5.02 is followed by one due at 10. After a long gap,
        // successive frames each log a line until the plan has caught up.
        mNextLog += mLogEverySeconds;
    }
}

void ZyrView::setStopBackgroundTask(StopBackgroundTask stop)
{
    gStopBackgroundTask = stop;
}

void ZyrView::dropBackgroundTimers()
{
    if (uikit::Application* application = uikit::Application::shared())
    {
        application->invalidateTimer(mBGUpdateTimer);
        application->invalidateTimer(mBGRunTimer);
    }
    // Zero means no timer. stopAnimation tests mBGRunTimer for it before scheduling, so a stale
    // handle would block the next background run.
    mBGUpdateTimer = 0;
    mBGRunTimer = 0;
}

void ZyrView::startAnimation()
{
    // Repeated calls do not run onStartAnimation again; they only refresh the notification
    // setting.
    if (!mIsAnimating)
    {
        onStartAnimation();
        mIsAnimating = true;
        // Frames drive the updates again, so the background timer must not add its own.
        dropBackgroundTimers();
    }
    // Asked again on each start, because the user may have changed the permission while the
    // application was away.
    checkForNotificationsAvailable();
}

void ZyrView::stopAnimation()
{
    if (!mIsAnimating)
        return;
    onStopAnimation();
    mIsAnimating = false;
    // The engine decides how long it goes on without frames; below one second no timers are made.
    const int32_t seconds = ::platform::getBackgroundRunTime();
    uikit::Application* application = uikit::Application::shared();
    if (mBGRunTimer == 0 && seconds >= 1 && application)
    {
        mBGRunTimer = application->scheduleTimer(double(seconds), false, [this] {
            // This one-shot timer has just fired, so its handle is forgotten before stopBGRun
            // cancels what is left.
            mBGRunTimer = 0;
            stopBGRun();
        });
        // Calls update without drawing, 20 times a second, until the one-shot timer above or a new
        // start drops it. A run time of 30 seconds gives about 600 updates.
        mBGUpdateTimer = application->scheduleTimer(double(0.05f), true, [this] { update(); });
    }
}

void ZyrView::stopBGRun()
{
    // The background task is left alone if the view is animating again by now; the timers go in
    // either case.
    if (!mIsAnimating && gStopBackgroundTask)
        gStopBackgroundTask();
    dropBackgroundTimers();
}

bool ZyrView::needBGRun() const
{
    return ::platform::getBackgroundRunTime() > 0;
}

// The answer comes through a callback, so canSendNotifications may return the earlier value for a
// while after this call.
void ZyrView::checkForNotificationsAvailable()
{
    notifications::getNotificationSettings([](const notifications::Settings& settings) {
        // Both fields have to be 2; any other value in either one makes the flag false.
        gCanSendNotifications = settings.authorizationStatus == 2 && settings.alertSetting == 2;
    });
}

bool ZyrView::canSendNotifications()
{
    return gCanSendNotifications;
}

// --- Touches -------------------------------------------------------------

namespace
{
void convert(const uikit::TouchSet& touches, Vec2* positions, Vec2* previous, int32_t& count)
{
    // Touches arrive in points and leave in pixels, the unit that touchScale expects: a touch at
    // 100 on a screen of scale 2 is sent as 200.
    const float scale = mainScreen().scale;
    count = 0;
    for (const uikit::Touch* touch : touches)
    {
        // Touches beyond the limit are dropped, so count never exceeds kMaxTouches.
        if (count >= InputEvent::kMaxTouches)
            break;
        positions[count] = Vec2(touch->location.x * scale, touch->location.y * scale);
        previous[count] = Vec2(touch->previousLocation.x * scale, touch->previousLocation.y * scale);
        ++count;
    }
}

// One event carries both the touches that changed and the full set. Its single type describes the
// changed ones; the others in the full set may be in another phase.
void sendTouches(InputEvent::Type phase, const uikit::TouchSet& touches, const uikit::TouchSet& all)
{
    InputEvent event;
    ZyrView::convertTouchesToNativeCode(touches, event);
    ZyrView::convertAllTouchesToNativeCode(all, event);
    event.type = phase;
    app::onTouches(event);
}
}  // namespace

void ZyrView::convertTouchesToNativeCode(const uikit::TouchSet& touches, InputEvent& res)
{
    convert(touches, res.positions, res.previousPositions, res.count);
}

void ZyrView::convertAllTouchesToNativeCode(const uikit::TouchSet& touches, InputEvent& res)
{
    convert(touches, res.allPositions, res.allPreviousPositions, res.allCount);
}

void ZyrView::touchesBegan(const uikit::TouchSet& touches, const uikit::TouchSet& all)
{
    // Resigning ends the editing, and didEndEditing then reports the text to the listener, not
    // accepted unless a button or the return key had said so.
    if (mTextField)
    {
        // A touch outside the field closes it and goes nowhere else.
        mTextField->resignFirstResponder();
        return;
    }
    sendTouches(InputEvent::itBegan, touches, all);
}

void ZyrView::touchesMoved(const uikit::TouchSet& touches, const uikit::TouchSet& all)
{
    sendTouches(InputEvent::itMoved, touches, all);
}

void ZyrView::touchesEnded(const uikit::TouchSet& touches, const uikit::TouchSet& all)
{
    sendTouches(InputEvent::itEnded, touches, all);
}

void ZyrView::touchesCancelled(const uikit::TouchSet& touches, const uikit::TouchSet& all)
{
    // The engine receives a cancelled touch as ended, so it does not go on treating the touch as
    // held down.
    touchesEnded(touches, all);
}

// --- Text entry ----------------------------------------------------------

bool ZyrView::showTextField(int32_t x, int32_t y, int32_t width, int32_t height, const char* fontName, int32_t fontSize,
                            int32_t maxLength, const char* text, const char* placeholder, uint32_t colour,
                            ::platform::TextFieldListener* listener, int32_t keyboard, uint8_t alignment,
                            bool constrainedByRect, bool allCapitals, bool attachToKeyboard)
{
    // Points per design unit.
    const float f = app::getInitParams().uiScale / mainScreen().scale;
    std::string initial = text ? text : "";
    // Lengths count UTF-16 units, as in shouldChangeCharacters.
    if (maxLength > 0 && uikit::utf16Length(initial) > size_t(maxLength))
        initial = uikit::utf16Prefix(initial, size_t(maxLength - 1));

    auto field = std::make_unique<uikit::TextField>();
    // A free field takes its place and look from the arguments. An attached one sits in a toolbar
    // with the system look, and ignores x, y, height, the font arguments and colour.
    if (!attachToKeyboard)
    {
        // With a uiScale of 2 on a screen of scale 3, f is 0.667, so a field 300 design units wide
        // becomes 200 points.
        field->setFrame(uikit::Rect::make(float(x) * f, float(y) * f, float(width) * f, float(height) * f));
        field->setBackgroundColor(uikit::Color::clear());
        field->font = uikit::Font{fontName ? fontName : "", float(fontSize) * f};
        // The colour is read as 0xRRGGBB: 0xFF8000 gives 1.0, 0.502 and 0. The top byte is ignored
        // and the text is opaque.
        field->textColor = {float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                            float(colour & 0xFF) / 255.0f, 1.0f};
    }
    else
    {
        field->font = uikit::Font::system();
        // The width is provisional, since addTextField replaces it with a share of the view's
        // width; the height is kept and sets the height of the bar.
        field->setFrame(uikit::Rect::make(0, 0, float(width) * f, field->font.lineHeight() + 16.0f));
        field->borderStyle = uikit::BorderStyle::roundedRect;
        field->setBackgroundColor(uikit::Color::white());
        field->textColor = uikit::Color::black();
    }
    field->setOpaque(false);
    // Only 0 to 2 are cast; a larger value falls back to left instead of making an invalid
    // enumerator.
    field->alignment = alignment <= 2 ? uikit::TextAlignment(alignment) : uikit::TextAlignment::left;
    field->text = initial;
    field->placeholder = placeholder ? placeholder : "";
    field->autocorrection = keyboard == 0;
    field->capitalization = allCapitals ? uikit::Capitalization::allCharacters : uikit::Capitalization::none;
    // Code 3 hides the text and, having no case below, gets the default keyboard.
    field->secureTextEntry = keyboard == 3;
    switch (keyboard)
    {
    case 1:
        field->keyboardType = uikit::KeyboardType::numberPad;
        break;
    case 2:
        field->keyboardType = uikit::KeyboardType::emailAddress;
        break;
    case 4:
        field->keyboardType = uikit::KeyboardType::url;
        break;
    default:
        field->keyboardType = uikit::KeyboardType::defaultType;
        break;
    }

    // Set before addTextField gives the field focus, so an end of editing finds the right listener
    // from the first moment.
    gTextFieldListener = listener;
    gTextFieldAccepted = false;
    const bool selectAll = !initial.empty();
    addTextField(std::move(field), maxLength, constrainedByRect, attachToKeyboard);
    // The field has been moved into the member, so it is reached there. Selecting the text lets
    // the first key typed replace it.
    if (selectAll && mTextField)
        mTextField->selectAll();
    return true;
}

void ZyrView::addTextField(std::unique_ptr<uikit::TextField> field, int32_t maxLen, bool constrainedByRect,
                           bool attachToKeyboard)
{
    removeTextField();  // one field at a time
    mTextField = std::move(field);
    mTextFieldMaxLength = maxLen;
    mTextFieldConstrainedByRect = constrainedByRect;
    if (!attachToKeyboard)
        addSubview(mTextField.get());
    else
    {
        const uikit::Rect r = convertRectFromWindow(frame());
        uikit::Rect fieldFrame = mTextField->frame();
        fieldFrame.origin = {0, 0};
        // Leaves 40 percent of the width for the buttons and the spaces around them.
        fieldFrame.size.width = 0.6f * r.size.width;
        mTextField->setFrame(fieldFrame);
        // Whole points, with 12 to spare around the field: a field 36.3 high gives 48.3, so the
        // bar is 48. It starts at the bottom edge, and keyboardWillShow moves it.
        const float t = std::floor(fieldFrame.size.height + 12.0f);
        mTextFieldToolbar = std::make_unique<uikit::Toolbar>(uikit::Rect::make(0, r.size.height - t, r.size.width, t));
        mTextFieldToolbar->setBackgroundColor(uikit::Color::white(0.85f));
        using Item = uikit::Toolbar::Item;
        mTextFieldToolbar->items = {
            {Item::flexibleSpace, nullptr, nullptr},
            {Item::field, mTextField.get(), nullptr},
            {Item::done, nullptr, [this] { textFieldDoneButton(); }},
            {Item::cancel, nullptr, [this] { textFieldCancelButton(); }},
            {Item::flexibleSpace, nullptr, nullptr},
        };
        mTextFieldToolbar->addSubview(mTextField.get());
        // Registered before becomeFirstResponder below, which brings up the keyboard; registered
        // later, it could miss the notice that places the bar.
        mKeyboardObserver =
            uikit::addKeyboardWillShowObserver([this](const uikit::KeyboardNotice& n) { keyboardWillShow(n); });
        addSubview(mTextFieldToolbar.get());
    }
    mTextField->setDelegate(this);
    mTextField->becomeFirstResponder();
}

// Closes the field without telling the listener. The result says whether one was open, and
// hideTextField passes it on to the engine as 1 or 0.
bool ZyrView::removeTextField()
{
    if (!mTextField)
        return false;
    // The observer captures this and would otherwise outlive the toolbar, and perhaps the view.
    if (mKeyboardObserver)
    {
        uikit::removeKeyboardWillShowObserver(mKeyboardObserver);
        mKeyboardObserver = 0;
    }
    // Detached before resigning; otherwise didEndEditing would come back into this method while it
    // is taking the field apart.
    mTextField->setDelegate(nullptr);
    if (mTextField->isFirstResponder())
        mTextField->resignFirstResponder();
    if (mTextFieldToolbar)
        mTextFieldToolbar->removeFromSuperview();
    mTextField->removeFromSuperview();
    // The toolbar's items hold a plain pointer to the field, so the toolbar is freed first.
    mTextFieldToolbar.reset();
    mTextField.reset();
    return true;
}

void ZyrView::keyboardWillShow(const uikit::KeyboardNotice& notice)
{
    if (!mTextFieldToolbar)
        return;
    uikit::Toolbar* toolbar = mTextFieldToolbar.get();
    const float barHeight = toolbar->frame().size.height;
    const uikit::Rect begin = convertRectFromWindow(notice.beginFrame);
    const uikit::Rect end = convertRectFromWindow(notice.endFrame);
    uikit::Rect start = toolbar->frame();
    start.origin = {begin.origin.x, begin.origin.y - barHeight};
    // Puts the bar on top of the keyboard's starting position without animation, so the two then
    // move up together.
    toolbar->setFrame(start);
    const float viewHeight = frame().size.height;
    // The block captures locals by reference, so it must run before animate returns and must not
    // be kept.
    uikit::animate({"animateTextField", notice.duration, notice.curve, true}, [&] {
        uikit::Rect target = toolbar->frame();
        // The bar ends directly above the keyboard: a view 768 high, a keyboard of 352 and a bar
        // of 48 put its top at 368.
        target.origin = {end.origin.x, viewHeight - end.size.height - barHeight};
        toolbar->setFrame(target);
    });
}

void ZyrView::textFieldDoneButton()
{
    // Set first, because textFieldDidEndEditing resigns the field, and the notice this causes
    // already reads and clears the flag.
    gTextFieldAccepted = true;
    textFieldDidEndEditing();
}

void ZyrView::textFieldCancelButton()
{
    gTextFieldAccepted = false;
    textFieldDidEndEditing();
}

bool ZyrView::shouldChangeCharacters(uikit::TextField& field, size_t location, size_t length,
                                     const std::string& replacement)
{
    if (mTextFieldMaxLength < 1 && !mTextFieldConstrainedByRect)
        return true;
    // The limits are tested on the text as it would be after the edit. With a limit of 5,
    // replacing two letters of "hello" by one gives 4 and passes, while adding a letter gives 6
    // and is refused.
    const std::string next = replaceUtf16Range(field.text, location, length, replacement);
    if (mTextFieldMaxLength > 0 && uikit::utf16Length(next) > size_t(mTextFieldMaxLength))
        return false;
    if (mTextFieldConstrainedByRect)
    {
        // Measured in the field's own font, so typing stops where the text would become wider than
        // the field.
        const uikit::Size size = uikit::measureText(next, field.font, {1024.0f, 1024.0f});
        if (size.width > field.frame().size.width)
            return false;
    }
    return true;
}

bool ZyrView::shouldReturn(uikit::TextField& field)
{
    // Return counts as acceptance. It is set before resigning, which triggers the report to the
    // listener.
    gTextFieldAccepted = true;
    field.resignFirstResponder();
    return true;
}

void ZyrView::didEndEditing(uikit::TextField&)
{
    textFieldDidEndEditing();
}

void ZyrView::textFieldDidEndEditing()
{
    // Resigning here lets the platform deliver its own end-of-editing notice
    // first, which runs these same steps; this run then finds no listener.
    if (mTextField)
        mTextField->resignFirstResponder();
    // Zero-filled, and at most 1023 bytes are copied, so the text stays terminated.
    char buffer[kTextFieldBufferSize] = {};
    // Tested again because resigning above may have run this method through didEndEditing and
    // removed the field.
    if (mTextField)
    {
        // A reference into the field, so the copy has to be made before removeTextField frees it.
        const std::string& text = mTextField->text;
        memcpy(buffer, text.data(), utf8CutWithin(text, kTextFieldBufferSize - 1));
    }
    removeTextField();
    if (!gTextFieldListener)
        return;
    ::platform::TextFieldListener* listener = gTextFieldListener;
    const bool accepted = gTextFieldAccepted;
    // Cleared before the call: the listener may open another field, and clearing afterwards would
    // wipe the new listener.
    gTextFieldListener = nullptr;
    gTextFieldAccepted = false;
    checkForContextLost();
    listener->onEditFinished(buffer, accepted);
}

// --- Dialogs -------------------------------------------------------------

ZyrAlertView* ZyrAlertView::create(std::string title, std::string message, std::string cancelButton,
                                   std::string otherButton)
{
    // The list owns the alert. The returned pointer is valid until the alert is dismissed or
    // invalidate clears the list.
    gAlerts.push_back(std::make_unique<ZyrAlertView>(std::move(title), std::move(message), std::move(cancelButton),
                                                     std::move(otherButton)));
    ZyrAlertView* alert = gAlerts.back().get();
    // Its own delegate from the start: one without callbacks is released
    // when dismissed too.
    alert->setDelegate(alert);
    return alert;
}

size_t ZyrAlertView::keptCount()
{
    return gAlerts.size();
}

// Index 0 is the first button and 1 the second; a callback for any other index is dropped.
void ZyrAlertView::setCloseCallback(Callback callback, int32_t index)
{
    if (index == 0)
        mFirstCallback = callback;
    else if (index == 1)
        mSecondCallback = callback;
    setDelegate(this);
}

void ZyrAlertView::didDismissWithButtonIndex(uikit::AlertView&, int32_t buttonIndex)
{
    // Copied to a local because this object, with its members, is destroyed before the callback
    // runs.
    Callback callback = buttonIndex == 0 ? mFirstCallback : buttonIndex == 1 ? mSecondCallback : nullptr;
    // The alert is done: release it before the callback, which may show
    // another. Looked for from the newest: the top alert is the one pressed.
    const auto it = std::find_if(gAlerts.rbegin(), gAlerts.rend(),
                                 [this](const std::unique_ptr<ZyrAlertView>& alert) { return alert.get() == this; });
    if (it != gAlerts.rend())
    {
        std::unique_ptr<ZyrAlertView> self = std::move(*it);
        // A reverse iterator's base() is one element further on, so next(it).base() is the element
        // that it refers to; it.base() would erase the neighbour.
        gAlerts.erase(std::next(it).base());
        // Destroys this object. From here on only locals may be used.
        self.reset();
    }
    if (callback)
        callback();
}

void ZyrView::showWaitAlert()
{
    // Takes down an earlier wait alert first, so its controller is not freed while still
    // presented.
    hideWaitAlert();
    mAlertVC = std::make_unique<uikit::AlertController>("", "Please wait...");
    if (uikit::ViewController* root = rootViewController())
        root->presentViewController("alert", mAlertVC.get(), true);
}

void ZyrView::hideWaitAlert()
{
    if (uikit::ViewController* root = rootViewController())
        root->dismissViewController(true);
    // Freed after the dismissal, since the root controller was given only a plain pointer.
    mAlertVC.reset();
}

// --- Mail and the replay preview ------------------------------------------

bool ZyrView::composeMail(const char* recipient, const char* subject, const char* body)
{
    // Without a usable mail account nothing is shown, and false tells the engine so.
    if (!uikit::MailComposer::canSendMail())
        return false;
    // Held by the view because the root controller receives only a plain pointer.
    mMailComposer = std::make_unique<uikit::MailComposer>();
    mMailComposer->delegate = this;
    if (recipient && *recipient)
        mMailComposer->recipients = {recipient};
    mMailComposer->subject = subject ? subject : "";
    mMailComposer->body = body ? body : "";
    mMailComposer->bodyIsHTML = false;
    if (uikit::ViewController* root = rootViewController())
        root->presentViewController("mail", mMailComposer.get(), true);
    return true;
}

void ZyrView::mailComposeDidFinish(uikit::MailComposer&, int32_t)
{
    // The composer is not freed here, where its own delegate call may still be running; the next
    // composeMail replaces it.
    if (uikit::ViewController* root = rootViewController())
        root->dismissViewController(true);
}

void ZyrView::previewControllerDidFinish()
{
    ZYR_LOG_INFO("Replay preview finished!\n");
    if (uikit::ViewController* root = rootViewController())
        root->dismissViewController(true);
}

// --- The platform's answers ------------------------------------------------

namespace platform
{
void onInitialLoadingComplete()
{
    if (gLoadingScreen)
        gLoadingScreen->onInitialLoadingComplete();
}

// The pointer carries the number itself and is never dereferenced: a pointer value of 42 means a
// progress of 42.
void onInitialLoadingProgress(void* progress)
{
    if (gLoadingScreen)
        gLoadingScreen->onInitialLoadingProgress(int32_t(reinterpret_cast<intptr_t>(progress)));
}

void hideSplashScreen()
{
    if (gLoadingScreen)
        gLoadingScreen->hideSplashScreen();
}

void showMessageBox(const char* title, const char* text, void (*onClose)())
{
    // The only button has index 0, so onClose is passed as the first callback.
    showDialog(title, text, "OK", onClose, nullptr, nullptr);
}

void showDialog(const char* title, const char* text, const char* firstButton, void (*firstCallback)(),
                const char* secondButton, void (*secondCallback)())
{
    // A null or empty label means a dialog with one button, and the second callback is then
    // ignored.
    const bool hasSecond = secondButton && *secondButton;
    ZyrAlertView* alert = ZyrAlertView::create(title ? title : "", text ? text : "", firstButton ? firstButton : "",
                                               hasSecond ? secondButton : "");
    if (hasSecond && secondCallback)
        alert->setCloseCallback(secondCallback, 1);
    if (firstCallback)
        alert->setCloseCallback(firstCallback, 0);
    alert->show();
}

void setIdleTimerEnabled(bool enabled)
{
    if (uikit::Application* application = uikit::Application::shared())
        application->setIdleTimerDisabled(!enabled);
}

void openURL(const char* url)
{
    // The address comes from outside (the server's news, offers): an argument, never the format.
    ZYR_LOG_INFO("platform: opens the address '%s'\n", url ? url : "");
    if (uikit::Application* application = uikit::Application::shared())
        application->openURL(url ? url : "");
}

int32_t showTextField(float x, float y, float w, float h, const char* fontName, float fontSize, int32_t maxLength,
                      const char* text, const char* placeholder, uint32_t colour,
                      ::platform::TextFieldListener* listener, uint64_t options)
{
    ZyrView* view = ZyrView::get();
    if (!view)
        return 0;
    // The low 32 bits hold the keyboard code, and the four bytes above them hold alignment,
    // constrained, capitals and attach. 0x0100010200000003 gives keyboard 3, alignment 2,
    // constrained on, capitals off and attach on.
    const int32_t keyboard = int32_t(uint32_t(options & 0xFFFFFFFFu));
    const uint8_t alignment = uint8_t(options >> 32);
    const bool constrained = uint8_t(options >> 40) != 0;
    const bool capitals = uint8_t(options >> 48) != 0;
    const bool attach = uint8_t(options >> 56) != 0;
    // The conversions drop fractions, so 10.9 becomes 10.
    return view->showTextField(int32_t(x), int32_t(y), int32_t(w), int32_t(h), fontName, int32_t(fontSize), maxLength,
                               text, placeholder, colour, listener, keyboard, alignment, constrained, capitals, attach)
               ? 1
               : 0;
}

int32_t hideTextField()
{
    ZyrView* view = ZyrView::get();
    return view && view->removeTextField() ? 1 : 0;
}

bool composeMail(const char* recipient, const char* subject, const char* body)
{
    ZyrView* view = ZyrView::get();
    return view && view->composeMail(recipient, subject, body);
}

int32_t isNetworkReachable()
{
    startReachabilityWatch();
    const int32_t status = foundation::Reachability::internet().currentStatus();
    // Keeps the answer within 0 to 3: a status of -1 becomes 0 and 5 becomes 3.
    return status < 0 ? 0 : std::min(status, 3);
}

void setWaitAlertVisible(bool visible)
{
    uikit::Application* application = uikit::Application::shared();
    if (!application)
        return;
    // The view is looked up when the block runs, not when it is posted, because it may have been
    // invalidated in between.
    application->postToMainQueue([visible] {
        if (ZyrView* view = ZyrView::get())
        {
            if (visible)
                view->showWaitAlert();
            else
                view->hideWaitAlert();
        }
    });
}

int32_t getLanguage()
{
    const std::vector<std::string>& languages = foundation::device().preferredLanguages;
    // 18 is one past the last index in kCodes and stands for no known language.
    if (languages.empty())
        return 18;
    // The index is the value returned to the engine, so reordering the table changes the meaning
    // of the answers, and adding to it collides with 18.
    static const char* const kCodes[] = {"en", "ru", "de", "fr", "it", "es", "pt", "ja", "ko",
                                         "zh", "ms", "id", "cs", "ar", "pl", "th", "nl", "tr"};
    const std::string& tag = languages.front();
    // Compares the first two letters, so the region is ignored: "pt-BR" matches "pt" and gives 6.
    for (int32_t i = 0; i < int32_t(std::size(kCodes)); ++i)
        if (tag.compare(0, 2, kCodes[i]) == 0)
            return i;
    ZYR_LOG_INFO("Unknown platform language: '%s'", tag.c_str());
    return 18;
}

int32_t createLoadingContext()
{
    ZyrView* view = ZyrView::get();
    return view && view->createGraphicsContextForLoading() ? 1 : 0;
}

int32_t releaseLoadingContext()
{
    ZyrView* view = ZyrView::get();
    return view && view->releaseGraphicsContextForLoading() ? 1 : 0;
}

void openAppSettings()
{
    if (uikit::Application* application = uikit::Application::shared())
        application->openURL(uikit::Application::kOpenSettingsURLString);
}

int64_t getPhysicalMemoryKB()
{
    // Bytes to units of 1024: 4294967296 bytes give 4194304.
    return int64_t(foundation::device().physicalMemoryBytes >> 10);
}

int64_t getFreeDiskSpace(const char* path)
{
    foundation::Error error;
    const int64_t free = foundation::availableStorageSpace(path, &error);
    // A negative result means failure; the caller then gets -1 whatever the value was.
    if (free < 0)
    {
        ZYR_LOG_ERROR("Error obtaining system memory info: domain = %s, error code = %ld", error.domain.c_str(),
                      error.code);
        return -1;
    }
    return free;
}

bool isTallPhoneScreen()
{
    const uikit::Screen& screen = mainScreen();
    if (screen.idiom != uikit::UserInterfaceIdiom::phone)
        return false;
    // The longer side is used, so orientation does not matter. The 0.1 keeps a height stored
    // slightly below a whole number from truncating one too low: 812 points count as tall, 736 do
    // not.
    return int32_t(std::max(screen.width, screen.height) + 0.1f) > 811;
}

int32_t excludeFromBackup(const char* path)
{
    // A missing file gets its own message and never reaches the exclusion call. Both failures
    // return 0, and success returns 1.
    if (!foundation::fileExists(path))
    {
        ZYR_LOG_ERROR("Fail to setup skip backup attribute to file at path '%s', because no such file found!",
                      path ? path : "");
        return 0;
    }
    foundation::Error error;
    if (!foundation::excludeFromBackup(path, &error))
    {
        ZYR_LOG_ERROR("Error excluding %s from backup %s %ld", path, error.domain.c_str(), error.code);
        return 0;
    }
    return 1;
}

void generateUUID(SimpleString<64>& out)
{
    // The temporary string dies at the end of this statement, so the assignment has to copy the
    // characters. 64 leaves ample room for the usual 36 characters of a UUID.
    out = foundation::makeUUIDString().c_str();
}

// The ambient category mixes with audio from other applications and obeys the silent switch. A
// failure is only logged, and the caller does not learn of it.
void setAudioSessionAmbient()
{
    std::string error;
    if (!uikit::AudioSession::shared().setCategory(uikit::AudioSessionCategory::ambient, &error))
        ZYR_LOG_ERROR("AudioSession setAtive error: %s", error.c_str());
}

void setAudioSessionActive(bool active)
{
    std::string error;
    if (!uikit::AudioSession::shared().setActive(active, &error))
        ZYR_LOG_ERROR("AudioSession setAtive error: %s", error.c_str());
}
}  // namespace platform
}  // namespace zyr_ios
