#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Small system services of the headless UI: the mail composer, the replay
// preview and the audio session. None of them reaches outside the process.
namespace uikit
{
class MailComposer;

class MailComposeDelegate
{
public:
    virtual ~MailComposeDelegate() = default;
    virtual void mailComposeDidFinish(MailComposer&, int32_t /*result*/) {}
};

class MailComposer
{
public:
    // Whether the device has a mail account; a setting tests change.
    static bool canSendMail();
    static void setCanSendMail(bool can);

    std::vector<std::string> recipients;
    std::string subject;
    std::string body;
    bool bodyIsHTML = false;
    MailComposeDelegate* delegate = nullptr;
};

// The replay preview's delegate notices.
class PreviewControllerDelegate
{
public:
    virtual ~PreviewControllerDelegate() = default;
    virtual void previewControllerDidFinish() {}
};

enum class AudioSessionCategory
{
    soloAmbient,
    ambient,
};

// The shared audio session. An injected error makes the next calls fail
// with that text (and leave the session as it was) until it is cleared.
class AudioSession
{
public:
    static AudioSession& shared();
    // False with `error` set when the injected error is present.
    bool setCategory(AudioSessionCategory category, std::string* error);
    bool setActive(bool active, std::string* error);

    AudioSessionCategory category() const { return mCategory; }
    bool isActive() const { return mActive; }
    void injectError(std::string error) { mInjectedError = std::move(error); }

private:
    AudioSessionCategory mCategory = AudioSessionCategory::soloAmbient;
    bool mActive = false;
    std::string mInjectedError;
};
}  // namespace uikit
