#include "notifications/UserNotificationCenter.h"

#include "uikit/Application.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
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
    {
        std::lock_guard<std::mutex> lock(mLock);
        error = mAddError;
        if (error.empty())
        {
            mPending.erase(std::remove_if(mPending.begin(), mPending.end(),
                                          [&](const Request& r) { return r.identifier == request.identifier; }),
                           mPending.end());
            mPending.push_back(request);
        }
    }
    if (completion)
        completion(error);
}

void UserNotificationCenter::removePendingRequests(const std::vector<std::string>& identifiers)
{
    std::lock_guard<std::mutex> lock(mLock);
    mPending.erase(std::remove_if(mPending.begin(), mPending.end(),
                                  [&](const Request& r) {
                                      return std::find(identifiers.begin(), identifiers.end(), r.identifier) !=
                                             identifiers.end();
                                  }),
                   mPending.end());
}

void UserNotificationCenter::removeAllPendingRequests()
{
    std::lock_guard<std::mutex> lock(mLock);
    mPending.clear();
}

std::vector<Request> UserNotificationCenter::pending() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mPending;
}

std::vector<uint32_t> UserNotificationCenter::authorizationRequests() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mAuthorizationRequests;
}

bool UserNotificationCenter::open(const std::string& identifier)
{
    Request opened;
    CenterDelegate* delegate = nullptr;
    {
        std::lock_guard<std::mutex> lock(mLock);
        auto it = std::find_if(mPending.begin(), mPending.end(),
                               [&](const Request& r) { return r.identifier == identifier; });
        if (it == mPending.end())
            return false;
        opened = *it;
        mPending.erase(it);
        delegate = mDelegate;
    }
    if (!delegate)
        return false;
    bool completed = false;
    delegate->didReceiveResponse(opened, [&completed] { completed = true; });
    return completed;
}

void UserNotificationCenter::reset()
{
    std::lock_guard<std::mutex> lock(mLock);
    mDelegate = nullptr;
    mPending.clear();
    mAuthorizationRequests.clear();
    mGranted = true;
    mAddError.clear();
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
    if (uikit::Application* application = uikit::Application::shared())
        application->postToMainQueue([handler, description, error] {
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
