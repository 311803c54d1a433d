/*
 * Turns an incoming XMPP stanza or a stored history item into one fixed-size message record. Two
 * readers give both sources the same interface, so a single setup checks type and version, decodes
 * the name and body and picks the sender's identity, then passes everything to a second setup that
 * fills the fields. History items take the same path and afterwards get their own time and history
 * mark. Texts longer than their field are cut, not refused.
 */
#include "network/chat/ChatMessageResponse.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "network/GSProtocol/ServerTime.h"
#include "tools/encoding/Base64.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strophe.h>
#include <vector>

namespace chat
{
namespace
{
// Copies `text` into `field`, cut to its capacity on a whole character, with
// the line when it does not fit.
template <uint32_t SIZE>
void copyField(SimpleString<SIZE>& field, const char* text, const char* line)
{
    // SIZE counts the terminator, so a SimpleString<64> takes 63 bytes of text. A null line cuts
    // silently; any other must hold two %d, for the length and the limit.
    const uint32_t len = static_cast<uint32_t>(std::strlen(text));
    if (line && len > SIZE - 1)
        ZYR_LOG_ERROR(line, static_cast<int>(len), static_cast<int>(SIZE - 1));
    field.set(text, utf8CutLength(text, len, SIZE - 1));
}
// Decimal seconds since 1970; false for anything else.
bool parseTimestamp(const char* text, int32_t& out)
{
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // Refuses overflow, text without digits, trailing characters such as the "a" in "12a", and
    // numbers like 4294967296 that fit a long long but not the 32-bit field. The output is left
    // untouched then.
    if (errno != 0 || end == text || *end != 0 || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}
}  // namespace

bool readHistoryItem(plist::Elem item, const char* ownJID, const char* systemJID, const char* source,
                     AbstractMessageResponse& msg)
{
    PlistMessage reader(plist::getElem(item, "body"));
    if (!AbstractMessageResponse::setup(msg, reader, ownJID, systemJID))
        return false;
    // A missing stamp reads as "" and silently keeps the server time that setup stored; only a
    // malformed one is logged.
    const char* stamp = reader.getAttribute("utc_timestamp");
    if (stamp && *stamp && !parseTimestamp(stamp, msg.time))
        ZYR_LOG_WARNING("chat history of '%s': invalid utc_timestamp '%s', kept the server time\n",
                        source ? source : "", stamp);
    // Must follow setup, which writes this field itself and stores 0 for system messages.
    msg.isHistory = 1;
    return true;
}

// Returns how many bytes to keep so that no UTF-8 character is split. Take "aé", the bytes 61 C3
// A9, with a limit of 2: byte 2 is a continuation byte, the step back stops at C3 in position 1,
// and 1 is returned, leaving "a". With a limit of 1, byte 1 is already a lead byte and the limit
// stands.
uint32_t utf8CutLength(const char* text, uint32_t length, uint32_t maxBytes)
{
    if (length <= maxBytes)
        return length;
    uint32_t cut = maxBytes;
    // Step back over continuation bytes to the lead byte of the cut character,
    // and drop that character when it does not end within the limit.
    uint32_t lead = cut;
    // Reading text[lead] at the limit itself is in range, because the text is longer than maxBytes
    // here.
    while (lead > 0 && (static_cast<uint8_t>(text[lead]) & 0xC0) == 0x80)
        --lead;
    return lead < cut || (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80 ? lead : cut;
}

StropheMessage::~StropheMessage()
{
    // xmpp_stanza_get_text returns an allocated copy, which has to go back through the context's
    // allocator.
    if (mText)
        xmpp_free(mContext, mText);
}

const char* StropheMessage::getText()
{
    // A separate flag, since null is a valid result for a stanza without text and must not cause
    // another fetch. The pointer lasts as long as this reader.
    if (!mFetched)
    {
        mText = xmpp_stanza_get_text(mBody);
        mFetched = true;
    }
    return mText;
}

const char* StropheMessage::getAttribute(const char* name)
{
    return xmpp_stanza_get_attribute(mBody, name);
}

const char* PlistMessage::getText()
{
    // Missing text reads as "", never null, unlike with the stanza reader.
    return plist::getString(plist::getElem(mBody, "#text"), "");
}

const char* PlistMessage::getAttribute(const char* name)
{
    SimpleString<128> key;
    // Attributes are stored under their name with "@" in front, so "type" is looked up as "@type".
    key.format("@%s", name ? name : "");
    return plist::getString(plist::getElem(mBody, key.c_str()), "");
}

void AbstractMessageResponse::setup(AbstractMessageResponse& msg, const char* userId, const char* userJID,
                                    const char* displayName, const char* targetJID, const char* type, int32_t time,
                                    const void* body, uint32_t bodyLength, bool isHistory, const char* customInfo)
{
    // A null here leaves the whole record as it was. A null among the optional texts below leaves
    // just that field with its former value.
    if (!ZYR_CHECK(targetJID) || !ZYR_CHECK(type) || !ZYR_CHECK(body))
        return;
    if (userId)
        copyField(msg.userId, userId, "chat 'userId' field is bigger than buffer, %d (%d buffer size)\n");
    if (userJID)
        copyField(msg.userJID, userJID, "chat 'userJID' field is bigger than buffer, %d (%d buffer size)\n");
    copyField(msg.targetJID, targetJID, "chat 'target' field is bigger than buffer, %d (%d buffer size)\n");
    if (displayName)
        copyField(msg.displayName, displayName,
                  "chat 'displayName' field is bigger than buffer, %d (%d buffer size)\n");
    if (customInfo)
        copyField(msg.customInfo, customInfo, nullptr);
    copyField(msg.type, type, "chat 'type' field is bigger than buffer, %d (%d buffer size)\n");
    msg.time = time;
    constexpr uint32_t SIZE = decltype(msg.messageBody)::capacity();
    if (bodyLength > SIZE - 1)
        ZYR_LOG_ERROR("chat 'messageBody' is bigger than buffer, %d (%d buffer size)\n", static_cast<int>(bodyLength),
                      static_cast<int>(SIZE - 1));
    ZYR_CHECK(bodyLength < SIZE);
    msg.messageBody.set(static_cast<const char*>(body), bodyLength < SIZE ? bodyLength : SIZE - 1);
    msg.isHistory = isHistory ? 1 : 0;
    msg.roomIndex = -1;
}

bool AbstractMessageResponse::setup(AbstractMessageResponse& msg, Message& reader, const char* ownJID,
                                    const char* systemJID)
{
    const char* type = reader.getAttribute("type");
    if (!type)
    {
        ZYR_LOG_ERROR("Incoming message has no 'type' param\n");
        return false;
    }
    // Decides below whether the sender's identity comes from the message or from the caller's
    // arguments.
    const bool isSystem = std::strcmp(type, "system") == 0;
    const char* versionString = reader.getAttribute("version");
    if (!ZYR_CHECK(versionString))
    {
        ZYR_LOG_ERROR("incoming message has no version param\n");
        return false;
    }
    // A history item without a version gets this far with "", which atoi reads as 0.
    if (!ZYR_CHECK(std::atoi(versionString) == ENGINE_CHAT_VERSION))
    {
        ZYR_LOG_ERROR("chat version mismatch: our version is: %d, incoming message version: '%s'\n",
                      ENGINE_CHAT_VERSION, versionString);
        return false;
    }
    SimpleString<64> displayName;
    if (const char* name = reader.getAttribute("displayName"))
        copyField(displayName, name, nullptr);
    // A non-empty encoded name replaces the plain one read above.
    const char* name64 = reader.getAttribute("displayName_base64");
    if (name64 && *name64)
    {
        const uint32_t len = static_cast<uint32_t>(std::strlen(name64));
        // Base64 comes in groups of four. A length such as 6 is not decoded: the buffer is a
        // single byte, n stays 0 and the name becomes empty. Otherwise the extra byte is for the
        // terminator, which is why decode is told of one byte less.
        std::vector<uint8_t> decoded(len % 4 ? 1 : base64::base64_decoded_len(len) + 1, 0);
        uint32_t n = 0;
        if (ZYR_CHECK(!(len % 4)))
            n = base64::base64_decode(name64, len, decoded.data(), static_cast<uint32_t>(decoded.size()) - 1);
        decoded[n] = 0;
        copyField(displayName, reinterpret_cast<const char*>(decoded.data()), nullptr);
    }
    const char* encode = reader.getAttribute("encode");
    const bool isBase64 = encode && std::strcmp(encode, "base64") == 0;
    const char* intext = reader.getText();
    if (!ZYR_CHECK(intext))
    {
        ZYR_LOG_ERROR("received empty message! body text is NULL!\n");
        // Goes on with an empty body; a missing text does not reject the message.
        intext = "";
    }
    const uint32_t textLen = static_cast<uint32_t>(std::strlen(intext));
    std::vector<uint8_t> body;
    if (isBase64)
    {
        body.resize(base64::base64_decoded_len(textLen) + 1);
        // The buffer is first sized to the upper bound, then shrunk to the count that decode
        // returns.
        body.resize(base64::base64_decode(intext, textLen, body.data(), static_cast<uint32_t>(body.size())));
    }
    else
    {
        body.assign(intext, intext + textLen);
    }
    // data() of an empty vector may be null, and the field-filling setup refuses a null body, so
    // an empty message would otherwise be lost.
    const void* bodyPtr = body.empty() ? static_cast<const void*>("") : body.data();
    const uint32_t bodyLen = static_cast<uint32_t>(body.size());
    const int32_t time = static_cast<int32_t>(GSProtocol::getServerTimeCurrent());
    const char* empty = "";
    if (!isSystem)
    {
        const char* userId = reader.getAttribute("userId");
        const char* userJID = reader.getAttribute("_userJID");
        const char* target = reader.getAttribute("targetJID");
        const char* customInfo = reader.getAttribute("customInfo");
        // Absent attributes are passed as "" so that they overwrite old field contents, and
        // because a null target would stop the fill.
        setup(msg, userId ? userId : empty, userJID ? userJID : empty, displayName.c_str(), target ? target : empty,
              type, time, bodyPtr, bodyLen, reader.isHistory(), customInfo ? customInfo : empty);
    }
    else
    {
        // The name, sender and target attributes of a system message are ignored: the sender is
        // the given system JID, the target the player's own JID and the name is fixed.
        setup(msg, empty, systemJID ? systemJID : empty, "system", ownJID ? ownJID : empty, "system", time, bodyPtr,
              bodyLen, false, empty);
    }
    return true;
}
}  // namespace chat
