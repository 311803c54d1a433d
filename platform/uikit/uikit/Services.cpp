/*
 * Keeps the mail flag and the audio session as process-wide state, so what one caller sets stays
 * in force for the next until it is set again.
 */
#include "uikit/Services.h"

namespace uikit
{
namespace
{
bool gCanSendMail = true;
}  // namespace

bool MailComposer::canSendMail()
{
    return gCanSendMail;
}

void MailComposer::setCanSendMail(bool can)
{
    gCanSendMail = can;
}

AudioSession& AudioSession::shared()
{
    static AudioSession session;
    return session;
}

bool AudioSession::setCategory(AudioSessionCategory category, std::string* error)
{
    // An empty text means no error, so injecting an empty string ends the failures.
    if (!mInjectedError.empty())
    {
        if (error)
            *error = mInjectedError;
        return false;
    }
    mCategory = category;
    return true;
}

bool AudioSession::setActive(bool active, std::string* error)
{
    if (!mInjectedError.empty())
    {
        if (error)
            *error = mInjectedError;
        return false;
    }
    mActive = active;
    return true;
}
}  // namespace uikit
