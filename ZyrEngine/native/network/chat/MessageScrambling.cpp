#include "network/chat/MessageScrambling.h"

#include "core/Log.h"
#include "core/Memory.h"
#include "tools/Tools.h"
#include "tools/encryption/XorCrc32.h"

#include <atomic>
#include <cstring>
#include <string>
#include <string_view>

namespace chat
{
namespace
{
// Bytes of signature plus text that a body carries before scrambling.
constexpr uint32_t kMaxSigned = 1024;
constexpr uint32_t kSignatureLength = 8;
std::atomic<uint32_t> gKey{0x5a17c3e9u};

void signatureOf(const char* userId, const char* jid, const char* displayName, SimpleString<9>& out)
{
    SimpleString<512> name;
    name += userId ? userId : "";
    name += jid ? jid : "";
    name += displayName ? displayName : "";
    tools::crc32Hex(name.c_str(), name.length(), out);
}

std::string_view bare(std::string_view jid)
{
    const size_t slash = jid.find('/');
    return slash == std::string_view::npos ? jid : jid.substr(0, slash);
}
}  // namespace

void setScramblingKey(uint32_t key)
{
    gKey.store(key);
}
uint32_t getScramblingKey()
{
    return gKey.load();
}

uint8_t* encryptMessageFor(const char* userId, const char* jid, const char* displayName, const char* text,
                           uint32_t* outLength, uint32_t key)
{
    SimpleString<9> signature;
    signatureOf(userId, jid, displayName, signature);
    std::string plain(signature.c_str(), signature.length());
    const char* t = text ? text : "";
    const uint32_t len = static_cast<uint32_t>(std::strlen(t));
    plain.append(t, utf8CutLength(t, len, kMaxSigned - kSignatureLength));
    return encryption::xorEncryptCRC32(plain.data(), static_cast<uint32_t>(plain.size()), key, outLength);
}

bool decryptMessage(AbstractMessageResponse& msg, uint32_t key)
{
    uint32_t plainLength = 0;
    uint8_t* plain = encryption::xorDecryptCRC32(msg.messageBody.c_str(), msg.messageBody.length(), key, &plainLength);
    if (!plain)
    {
        ZYR_LOG_ERROR("Failed to decrypt incoming message! Type is '%s'.", msg.type.c_str());
        return false;
    }
    bool ok = false;
    SimpleString<9> signature;
    signatureOf(msg.userId.c_str(), msg.userJID.c_str(), msg.displayName.c_str(), signature);
    if (plainLength < kSignatureLength + 1)
        ZYR_LOG_ERROR("Failed to decrypt incoming message! Invalid length!");
    else if (std::memcmp(plain, signature.c_str(), kSignatureLength) != 0)
        ZYR_LOG_ERROR("Failed to decrypt incoming message! Signature is invalid!");
    else
        ok = true;
    if (ok)
    {
        const char* text = reinterpret_cast<const char*>(plain) + kSignatureLength;
        const uint32_t len = plainLength - kSignatureLength;
        msg.messageBody.set(text, utf8CutLength(text, len, decltype(msg.messageBody)::capacity() - 1));
    }
    zyr_free(plain);
    return ok;
}

bool senderMatchesStanza(const AbstractMessageResponse& msg)
{
    if (msg.isHistory || msg.fromJID.empty())
        return true;
    const std::string_view from(msg.fromJID.c_str(), msg.fromJID.length());
    bool ok;
    if (msg.roomIndex >= 0)
    {
        const size_t slash = from.find('/');
        ok = slash != std::string_view::npos && from.substr(slash + 1) == std::string_view(msg.userId.c_str());
    }
    else
    {
        ok = bare(from) == bare(std::string_view(msg.userJID.c_str()));
    }
    if (!ok)
        ZYR_LOG_ERROR("chat message from '%s' names another sender ('%s', '%s'), dropped\n", msg.fromJID.c_str(),
                      msg.userId.c_str(), msg.userJID.c_str());
    return ok;
}
}  // namespace chat
