#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Alerts: the button alert view and the buttonless alert controller. Shown
// alerts are kept in one list of open alerts, oldest first, that tests and
// the main job read and press. Main thread only.
namespace uikit
{
class AlertView;

class AlertViewDelegate
{
public:
    virtual ~AlertViewDelegate() = default;
    virtual void didDismissWithButtonIndex(AlertView&, int32_t /*buttonIndex*/) {}
};

class AlertView
{
public:
    AlertView(std::string title, std::string message, std::string cancelButton, std::string otherButton = {});
    virtual ~AlertView();
    AlertView(const AlertView&) = delete;
    AlertView& operator=(const AlertView&) = delete;

    const std::string& title() const { return mTitle; }
    const std::string& message() const { return mMessage; }
    // Button 0 is the cancel button, 1 the other one when given.
    const std::vector<std::string>& buttons() const { return mButtons; }
    void setDelegate(AlertViewDelegate* delegate) { mDelegate = delegate; }
    AlertViewDelegate* delegate() const { return mDelegate; }

    // Adds it to the open alerts.
    void show();
    bool isVisible() const { return mOpen; }
    // The player pressed a button: the alert leaves the open list, then the
    // delegate hears the index. An index past the buttons is still delivered.
    void press(int32_t buttonIndex);

private:
    std::string mTitle;
    std::string mMessage;
    std::vector<std::string> mButtons;
    AlertViewDelegate* mDelegate = nullptr;
    bool mOpen = false;  // in the open list
};

// The alert-style controller without buttons (a wait notice).
class AlertController
{
public:
    AlertController(std::string title, std::string message) : mTitle(std::move(title)), mMessage(std::move(message)) {}
    const std::string& title() const { return mTitle; }
    const std::string& message() const { return mMessage; }

private:
    std::string mTitle;
    std::string mMessage;
};

// The open alert views, oldest first.
const std::vector<AlertView*>& openAlerts();
}  // namespace uikit
