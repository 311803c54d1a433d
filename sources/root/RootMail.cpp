/*
 * Builds the support request and the player report and hands them to the platform's mail composer.
 * Both collect localized texts in fixed-size strings through append, which cuts what does not fit,
 * and both end in send. When the platform cannot compose a mail, send shows a message box with the
 * support address instead. Script arguments may be null.
 */
#include "root/RootMail.h"

#include "app/App.h"
#include "common/SimpleString.h"
#include "common/account/Account.h"
#include "common/config/Config.h"
#include "common/localization/Localization.h"
#include "core/Log.h"
#include "core/PlatformCallbacks.h"
#include "gameAPI/logic/StarBase/StarBase.h"
#include "gameAPI/profile/profile.h"

#include <cstring>

namespace root
{
namespace
{
constexpr const char* kVersion = "5.0.15";
// Our own support address; config 0's "game.support_email" replaces it.
constexpr const char* kDefaultSupportAddress = "support@qor.game";

const char* text(const char* id)
{
    return localization::getString(id, "");
}

// What fits of `part`: the texts come from scripts and the strings files,
// so an overlong one is cut, not trusted to fit.
template <uint32_t N>
void append(SimpleString<N>& out, const char* part)
{
    // The +1 keeps room for the terminator: a SimpleString<2048> takes at most 2047 characters. A
    // null part adds nothing.
    for (const char* p = part ? part : ""; *p && out.length() + 1 < out.capacity(); ++p)
        out += *p;
}

// The format must contain one "%s", as the search result is used unchecked. The value is copied as
// it is, so a percent sign in a player's name has no effect.
template <uint32_t N>
void appendFormatted(SimpleString<N>& out, const char* format, const char* value)
{
    const char* mark = strstr(format, "%s");
    SimpleString<N> before;
    before.set(format, uint32_t(mark - format));
    append(out, before.c_str());
    append(out, value);
    append(out, mark + 2);
}

// The result points into `answer`, so it must be used up before the next call clears that buffer.
const char* clientInfo(int32_t kind, platform::TextAnswer& answer)
{
    answer.clear();
    platform::getClientInfo(kind, answer);
    return answer.c_str();
}

void send(const char* subject, const char* body)
{
    if (platform::composeMail(getSupportAddress(), subject, body))
        return;
    SimpleString<512> noMail;
    append(noMail, text("IDS_SUPPORT_NO_MAIL"));
    noMail.replace("&email", getSupportAddress());
    platform::showMessageBox("", noMail.c_str(), nullptr);
}

const char* const kSupportTopics[] = {" - Didn't receive purchased item", " - Lost my account", " - Game bug",
                                      " - Other"};

// A line of the report with its placeholder filled; an argument the script
// left out fills it with nothing.
void appendReportLine(SimpleString<1024>& body, const char* id, const char* placeholder, const char* value)
{
    // Filled on its own before it joins the body; otherwise a name containing "&desc" would be
    // changed by the next line's replacement.
    SimpleString<1024> line;
    append(line, text(id));
    // Warns just when the localized text has a place for the missing value.
    if (!value && line.find(placeholder) >= 0)
        ZYR_LOG_WARNING("sendCorporationReportEmail: no value for '%s' from the script\n", placeholder);
    line.replace(placeholder, value ? value : "");
    append(body, line.c_str());
}
}  // namespace

const char* getSupportAddress()
{
    return config::getString(0, "game.support_email", kDefaultSupportAddress);
}

void sendSupportEmail(int32_t kind, const char* scriptText)
{
    platform::TextAnswer answer;
    SimpleString<2048> info;
    appendFormatted(info, "System info: %s, ", clientInfo(0, answer));
    append(info, clientInfo(1, answer));
    appendFormatted(info, "(v%s)", clientInfo(2, answer));
    append(info, "(ios)(rev.533)");
    appendFormatted(info, "\n(%s)", app::getInitParams().deviceId);
    appendFormatted(info, "\n(%s)", account::getId());
    const gameAPI::StarBase* base = gameAPI::profile::getStarBase();
    // Without a loaded base the line is still written, as "()".
    appendFormatted(info, "\n(%s)", base ? base->getPlayerInfo().getName() : "");

    SimpleString<2048> body;
    append(body, "\n\n\n\n");
    if (scriptText)
    {
        append(body, scriptText);
        append(body, "\n\n");
    }
    append(body, text("IDS_SUPPORT_DESCRIPTION"));
    append(body, "\n");
    append(body, text("IDS_SUPPORT_BODY"));
    append(body, "\n");
    // Comes last, so a very long script text pushes out the system information first.
    append(body, info.c_str());

    SimpleString<128> subject;
    append(subject, "Support request (Qor v&version)");
    // Kind 1 picks entry 0 and kind 4 entry 3; other values leave the subject without a topic.
    if (kind >= 1 && kind <= 4)
        append(subject, kSupportTopics[kind - 1]);
    subject.replace("&version", kVersion);
    send(subject.c_str(), body.c_str());
}

void sendCorporationReportEmail(const char* playerId, const char* name, const char* description)
{
    SimpleString<128> subject;
    append(subject, text("IDS_REPORT_SUBJECT"));
    SimpleString<1024> body;
    append(body, "\n\n\n\n");
    append(body, text("IDS_REPORT_BODY"));
    append(body, "\n");
    appendReportLine(body, "IDS_REPORT_UID", "&uid", playerId);
    append(body, "\n");
    appendReportLine(body, "IDS_REPORT_NAME", "&name", name);
    append(body, "\n");
    appendReportLine(body, "IDS_REPORT_DESC", "&desc", description);
    send(subject.c_str(), body.c_str());
}
}  // namespace root
