#pragma once

#include "app/InputEvent.h"
#include "common/SimpleString.h"
#include "uikit/Alert.h"
#include "uikit/Application.h"
#include "uikit/Services.h"
#include "uikit/TextField.h"
#include "uikit/View.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform
{
class TextFieldListener;
}

namespace zyr_ios
{
// Who shows the splash and hears of the initial loading (platform slots 1
// to 3): the application's view controller.
class LoadingScreen
{
public:
    virtual ~LoadingScreen() = default;
    virtual void onInitialLoadingComplete() = 0;
    virtual void onInitialLoadingProgress(int32_t progress) = 0;  // hundredths of a percent
    virtual void hideSplashScreen() = 0;
};

// The engine's one view. initEngine sets graphics up, fills the engine's
// start-up block, installs the platform's answers into the platform table
// and starts the engine; invalidate stops it. The view turns touches into
// the engine's touch record, hosts the native text field and shows the
// dialogs. The graphics hooks belong to the subclass that draws.
class ZyrView : public uikit::View,
                public uikit::TextFieldDelegate,
                public uikit::MailComposeDelegate,
                public uikit::PreviewControllerDelegate
{
public:
    // A second view while one is current stops the program.
    explicit ZyrView(const uikit::Rect& frame);
    ~ZyrView() override;

    static ZyrView* get();
    // The bundle's resource folder plus "data".
    static std::string getDataDir();

    bool initEngine();
    void invalidate();

    // Graphics hooks. The base has no graphics: onInitGraphics answers 3.
    virtual int32_t onInitGraphics() { return 3; }
    virtual void onDestroyGraphics() {}
    virtual bool createGraphicsContextForLoading() { return true; }
    virtual bool releaseGraphicsContextForLoading() { return true; }
    virtual void checkForContextLost() {}
    virtual void startFrame() {}
    virtual void finishFrame() {}
    virtual void onStartAnimation() {}
    virtual void onStopAnimation() {}
    // Pixels: the main screen's bounds times its scale.
    virtual uikit::Size getDrawableSize() const;

    // One frame: update, then draw, inside the profiler's frame; with
    // drawing disabled only the update.
    void drawFrame();
    // One engine update with the run-loop time since the previous one.
    void update();
    void setDrawFrameDisabled(bool disabled) { mIsDrawFrameDisabled = disabled; }
    bool isAnimating() const { return mIsAnimating; }

    // Animation, and the background run: after stopAnimation the engine
    // keeps updating (without drawing) every 0.05 s for the seconds that
    // platform slot 7 answers.
    void startAnimation();
    void stopAnimation();
    void stopBGRun();
    bool needBGRun() const;
    bool isBackgroundRunning() const { return mBGRunTimer != 0; }

    // Who ends the application's background task when the run ends.
    using StopBackgroundTask = void (*)();
    static void setStopBackgroundTask(StopBackgroundTask stop);

    // The notification permission, asked of the notification centre; the
    // answer arrives on the centre's thread.
    static void checkForNotificationsAvailable();
    static bool canSendNotifications();
    static void onPushRegisterError(const char*) {}

    // Where slots 1 to 3 go; null drops them.
    static void setLoadingScreen(LoadingScreen* screen);

    // Touches.
    void touchesBegan(const uikit::TouchSet& touches, const uikit::TouchSet& all) override;
    void touchesMoved(const uikit::TouchSet& touches, const uikit::TouchSet& all) override;
    void touchesEnded(const uikit::TouchSet& touches, const uikit::TouchSet& all) override;
    void touchesCancelled(const uikit::TouchSet& touches, const uikit::TouchSet& all) override;
    static void convertTouchesToNativeCode(const uikit::TouchSet& touches, InputEvent& res);
    static void convertAllTouchesToNativeCode(const uikit::TouchSet& touches, InputEvent& res);

    // Text entry (slots 9 and 10).
    bool showTextField(int32_t x, int32_t y, int32_t width, int32_t height, const char* fontName, int32_t fontSize,
                       int32_t maxLength, const char* text, const char* placeholder, uint32_t colour,
                       platform::TextFieldListener* listener, int32_t keyboard, uint8_t alignment,
                       bool constrainedByRect, bool allCapitals, bool attachToKeyboard);
    void addTextField(std::unique_ptr<uikit::TextField> field, int32_t maxLen, bool constrainedByRect,
                      bool attachToKeyboard);
    bool removeTextField();
    void keyboardWillShow(const uikit::KeyboardNotice& notice);
    void textFieldDoneButton();
    void textFieldCancelButton();
    bool shouldChangeCharacters(uikit::TextField& field, size_t location, size_t length,
                                const std::string& replacement) override;
    bool shouldReturn(uikit::TextField& field) override;
    bool shouldEndEditing(uikit::TextField&) override { return true; }
    void didEndEditing(uikit::TextField& field) override;
    uikit::TextField* textField() const { return mTextField.get(); }
    uikit::Toolbar* textFieldToolbar() const { return mTextFieldToolbar.get(); }

    // Dialogs.
    void showWaitAlert();
    void hideWaitAlert();
    const uikit::AlertController* waitAlert() const { return mAlertVC.get(); }

    // Mail and the replay preview.
    bool composeMail(const char* recipient, const char* subject, const char* body);
    void mailComposeDidFinish(uikit::MailComposer&, int32_t result) override;
    void previewControllerDidFinish() override;
    const uikit::MailComposer* mailComposer() const { return mMailComposer.get(); }

    // Seconds between two progress log lines of the frame loop; 0 logs none.
    void setProgressLogInterval(double seconds) { mLogEverySeconds = seconds; }
    uint64_t framesDrawn() const { return mFrames; }
    // Engine updates run so far, and the seconds the last one passed on.
    uint64_t updatesRun() const { return mUpdates; }
    float lastUpdateSeconds() const { return mLastUpdateSeconds; }

protected:
    bool mIsAnimating = false;
    bool mIsDrawFrameDisabled = false;
    uint64_t mBGUpdateTimer = 0;  // run-loop timers; 0 when none
    uint64_t mBGRunTimer = 0;

private:
    void textFieldDidEndEditing();
    void logProgress();
    void dropBackgroundTimers();

    std::unique_ptr<uikit::TextField> mTextField;
    std::unique_ptr<uikit::Toolbar> mTextFieldToolbar;
    int32_t mTextFieldMaxLength = 0;
    bool mTextFieldConstrainedByRect = false;
    uint64_t mKeyboardObserver = 0;
    std::unique_ptr<uikit::AlertController> mAlertVC;
    std::unique_ptr<uikit::MailComposer> mMailComposer;
    bool mEngineStarted = false;

    double mLogEverySeconds = 0;
    double mNextLog = -1;
    double mFirstFrameTime = 0;
    uint64_t mFrames = 0;
    uint64_t mUpdates = 0;
    float mLastUpdateSeconds = 0;
};

// The dialog alert: two optional callbacks, one per button.
class ZyrAlertView : public uikit::AlertView, public uikit::AlertViewDelegate
{
public:
    using Callback = void (*)();
    using uikit::AlertView::AlertView;

    // Index 0 stores the first callback, 1 the second; the alert becomes
    // its own delegate either way.
    void setCloseCallback(Callback callback, int32_t index);
    // Button 0 calls the first callback, 1 the second; the alert is then gone.
    void didDismissWithButtonIndex(uikit::AlertView&, int32_t buttonIndex) override;

    // Keeps a shown alert alive until it is dismissed, with or without
    // callbacks.
    static ZyrAlertView* create(std::string title, std::string message, std::string cancelButton,
                                std::string otherButton);
    // The alerts made and not yet dismissed.
    static size_t keptCount();

private:
    Callback mFirstCallback = nullptr;
    Callback mSecondCallback = nullptr;
};

// The platform's answers that the view installs, by their table names.
namespace platform
{
void onInitialLoadingComplete();
void onInitialLoadingProgress(void* progress);
void hideSplashScreen();
void showMessageBox(const char* title, const char* text, void (*onClose)());
void showDialog(const char* title, const char* text, const char* firstButton, void (*firstCallback)(),
                const char* secondButton, void (*secondCallback)());
void setIdleTimerEnabled(bool enabled);
void openURL(const char* url);
int32_t showTextField(float x, float y, float w, float h, const char* fontName, float fontSize, int32_t maxLength,
                      const char* text, const char* placeholder, uint32_t colour,
                      ::platform::TextFieldListener* listener, uint64_t options);
int32_t hideTextField();
bool composeMail(const char* recipient, const char* subject, const char* body);
int32_t isNetworkReachable();
void setWaitAlertVisible(bool visible);
int32_t getLanguage();
int32_t createLoadingContext();
int32_t releaseLoadingContext();
void openAppSettings();
int64_t getPhysicalMemoryKB();
int64_t getFreeDiskSpace(const char* path);
bool isTallPhoneScreen();
int32_t excludeFromBackup(const char* path);
void generateUUID(SimpleString<64>& out);

// The audio session, for the sound manager.
void setAudioSessionAmbient();
void setAudioSessionActive(bool active);
}  // namespace platform
}  // namespace zyr_ios
