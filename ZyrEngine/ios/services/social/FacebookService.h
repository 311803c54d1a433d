#pragma once

#include <cstdint>
#include <string>

namespace plist
{
class Element;
}
namespace uikit
{
class Application;
class ViewController;
}

namespace zyr_ios
{
struct LaunchOptions;

// Action numbers of the social centre.
enum FacebookAction : uint64_t
{
    faLogin = 0,
    faLogout = 1,
    faShare = 2,
    faNone = 3,
};

// Where a social service reports the end of an action: its number, success,
// and a property-list result (null when none; the callee does not keep it).
class FacebookServiceDelegate
{
public:
    virtual ~FacebookServiceDelegate() = default;
    virtual void onActionResult(uint64_t action, bool result, const plist::Element* data) = 0;
};

// A social network's service behind the social centre.
class FacebookService
{
public:
    virtual ~FacebookService() = default;
    // Returns the service.
    virtual FacebookService* setup(FacebookServiceDelegate* delegate, uikit::Application* application,
                                   const LaunchOptions& options, uikit::ViewController* rootVC) = 0;
    virtual void onActivate() = 0;
    virtual bool handleOpenURL(uikit::Application* application, const std::string& url,
                               const std::string& sourceApplication) = 0;
    // Each answers whether the action was started.
    virtual bool login() = 0;
    virtual bool logout() = 0;
    virtual bool share(const std::string& text, const std::string& message) = 0;
};
}  // namespace zyr_ios
