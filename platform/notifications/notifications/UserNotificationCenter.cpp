#include "notifications/UserNotificationCenter.h"

#include "notifications/NotificationCenter.h"
#include "uikit/Application.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <thread>

namespace notifications
{
namespace
{
std::mutex gAnswerLock;
std::condition_variable gAnswered;
int gPendingAnswers = 0;

std::vector<uint8_t> gToken = {0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x60, 0x71};
std::string gRegistrationError;
int gRegistrations = 0;
}  // namespace

UserNotificationCenter& UserNotificationCenter::current()
{
    static UserNotificationCenter centre;
    return centre;
}

void UserNotificationCenter::setDelegate(CenterDelegate* delegate)
{
    std::lock_guard<std::mutex> lock(mLock);
    mDelegate = delegate;
}

CenterDelegate* UserNotificationCenter::delegate() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mDelegate;
}

void UserNotificationCenter::requestAuthorization(uint32_t options,
                                                  std::function<void(bool, const std::string&)> completion)
{
    bool granted = false;
    {
        std::lock_guard<std::mutex> lock(mLock);
        mAuthorizationRequests.push_back(options);
        granted = mGranted;
    }
    {
        std::lock_guard<std::mutex> lock(gAnswerLock);
        ++gPendingAnswers;
    }
    // The settings say from now on what the user answered.
    setSettings(granted ? Settings{2, 2} : Settings{1, 1});
    // Detached: the process may end with an answer still on its way.
    std::thread([granted, completion = std::move(completion)] {
        if (completion)
            completion(granted, granted ? std::string() : std::string("The user refused"));
        std::lock_guard<std::mutex> lock(gAnswerLock);
        --gPendingAnswers;
        gAnswered.notify_all();
    }).detach();
}

bool UserNotificationCenter::waitForAnswers(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(gAnswerLock);
    return gAnswered.wait_for(lock, timeout, [] { return gPendingAnswers == 0; });
}

void UserNotificationCenter::addNotificationRequest(const Request& request,
                                                    std::function<void(const std::string&)> completion)
{
    std::string error;
    uint64_t serial = 0;
    {
        std::lock_guard<std::mutex> lock(mLock);
        error = mAddError;
        if (error.empty() && !(request.triggerSeconds > 0))
            error = "The time interval must be greater than 0.";
        if (error.empty())
        {
            std::erase_if(mPending, [&](const Pending& p) { return p.request.identifier == request.identifier; });
            serial = mNextSerial++;
            mPending.push_back({request, serial});
        }
    }
    if (serial)
        startTrigger(request.identifier, serial, request.triggerSeconds);
    if (completion)
        completion(error);
}

void UserNotificationCenter::startTrigger(const std::string& identifier, uint64_t serial, double seconds)
{
    uikit::Application* application = uikit::Application::shared();
    if (!application)
        return;  // no run loop: only an open delivers it
    application->performAfterDelay(seconds, [identifier, serial] { current().deliver(identifier, serial); });
}

void UserNotificationCenter::deliver(const std::string& identifier, uint64_t serial)
{
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (std::none_of(mPending.begin(), mPending.end(),
                         [&](const Pending& p) { return p.serial == serial && p.request.identifier == identifier; }))
            return;  // removed or replaced since
        ++mDelivered;
    }
    openPending(identifier, serial);
    double again = 0;
    {
        std::lock_guard<std::mutex> lock(mLock);
        for (const Pending& p : mPending)
            if (p.serial == serial && p.request.identifier == identifier)
                again = p.request.triggerSeconds;  // a repeating one the delegate kept
    }
    if (again > 0)
        startTrigger(identifier, serial, again);
}

void UserNotificationCenter::removePendingRequests(const std::vector<std::string>& identifiers)
{
    std::lock_guard<std::mutex> lock(mLock);
    std::erase_if(mPending, [&](const Pending& p) {
        return std::find(identifiers.begin(), identifiers.end(), p.request.identifier) != identifiers.end();
    });
}

void UserNotificationCenter::removeAllPendingRequests()
{
    std::lock_guard<std::mutex> lock(mLock);
    mPending.clear();
}

std::vector<Request> UserNotificationCenter::pending() const
{
    std::lock_guard<std::mutex> lock(mLock);
    std::vector<Request> out;
    for (const Pending& p : mPending)
        out.push_back(p.request);
    return out;
}

uint32_t UserNotificationCenter::deliveredCount() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mDelivered;
}

std::vector<uint32_t> UserNotificationCenter::authorizationRequests() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mAuthorizationRequests;
}

bool UserNotificationCenter::open(const std::string& identifier)
{
    return openPending(identifier, 0);
}

bool UserNotificationCenter::openPending(const std::string& identifier, uint64_t serial)
{
    Request opened;
    CenterDelegate* delegate = nullptr;
    {
        std::lock_guard<std::mutex> lock(mLock);
        auto it = std::find_if(mPending.begin(), mPending.end(), [&](const Pending& p) {
            return p.request.identifier == identifier && (serial == 0 || p.serial == serial);
        });
        if (it == mPending.end())
            return false;
        opened = it->request;
        if (!opened.repeats)
            mPending.erase(it);
        delegate = mDelegate;
    }
    if (!delegate)
        return false;
    auto completed = std::make_shared<bool>(false);
    delegate->didReceiveResponse(opened, [completed] { *completed = true; });
    return *completed;
}

void UserNotificationCenter::reset()
{
    std::lock_guard<std::mutex> lock(mLock);
    mDelegate = nullptr;
    mPending.clear();  // their triggers find nothing
    mAuthorizationRequests.clear();
    mGranted = true;
    mAddError.clear();
    mDelivered = 0;
}

std::string describeToken(const std::vector<uint8_t>& token)
{
    std::string text = "<";
    for (size_t i = 0; i < token.size(); ++i)
    {
        if (i && i % 4 == 0)
            text += ' ';
        char hex[3];
        snprintf(hex, sizeof hex, "%02x", token[i]);
        text += hex;
    }
    return text + ">";
}

void registerForRemoteNotifications(RemoteRegistrationHandler handler)
{
    ++gRegistrations;
    const std::string description = gRegistrationError.empty() ? describeToken(gToken) : std::string();
    const std::string error = gRegistrationError;
    uikit::Application::postToSharedMainQueue([handler, description, error] {
        if (handler)
            handler(description, error);
    });
}

void setRemoteRegistrationAnswer(std::vector<uint8_t> token, std::string error)
{
    gToken = std::move(token);
    gRegistrationError = std::move(error);
}

int remoteRegistrations()
{
    return gRegistrations;
}
}  // namespace notifications
