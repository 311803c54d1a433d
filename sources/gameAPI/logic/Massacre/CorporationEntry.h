#pragma once

#include "common/SimpleString.h"
#include "core/Log.h"

#include <cstdint>
#include <string>

namespace gameAPI
{
// A corporation's logo as the war and the corporation massacre show it.
struct CorporationLogoInfo
{
    uint32_t bg = 0;
    uint32_t fg = 0;
    uint32_t shape = 0;
    SimpleString<128> bgColor;
    SimpleString<128> fgColor;
    SimpleString<128> shapeColor;
};

// One corporation of a war or a corporation massacre. `Logo` is the record's
// own logo type, so that each script class has a type of its own.
template <class Logo>
struct CorporationEntry
{
    SimpleString<128> id;
    SimpleString<128> name;
    Logo logo;
    uint32_t totalDamage = 0;
    uint32_t membersCount = 0;
};

// A server text cut to the record's room; true when it had to be cut.
template <uint32_t N>
bool takeServerText(SimpleString<N>& out, const std::string& text)
{
    const bool cut = text.size() >= N;
    out.set(text.data(), uint32_t(cut ? N - 1 : text.size()));
    return cut;
}

// A corporation message (of the war or of the corporation massacre; both
// carry the same fields) into a fresh entry: an answer without id or member
// count leaves them empty rather than showing an earlier answer's values.
template <class Logo, class Message>
CorporationEntry<Logo> corporationFromMessage(const Message& message, const char* source)
{
    CorporationEntry<Logo> entry;
    bool cut = takeServerText(entry.name, message.corporation_name());
    const auto& logo = message.logo();
    entry.logo.bg = logo.bg();
    entry.logo.fg = logo.fg();
    entry.logo.shape = logo.shape();
    cut = takeServerText(entry.logo.bgColor, logo.bg_color()) || cut;
    cut = takeServerText(entry.logo.fgColor, logo.fg_color()) || cut;
    cut = takeServerText(entry.logo.shapeColor, logo.shape_color()) || cut;
    entry.totalDamage = message.total_damage();
    if (message.has_corporation_id())
        cut = takeServerText(entry.id, message.corporation_id()) || cut;
    if (message.has_members_count())
        entry.membersCount = message.members_count();
    if (cut)
        ZYR_LOG_WARNING("%s: a corporation's texts are longer than the record keeps; cut\n", source);
    return entry;
}
}  // namespace gameAPI
