// A received chat stanza (XML text), read as the XMPP client reads it; a
// message that builds goes through the sender rules and the descrambler.
#include "FuzzSupport.h"

#include "network/GSProtocol/ServerTime.h"
#include "network/chat/MessageScrambling.h"
#include "network/chat/impl/XMPPImpl_native.h"

#include <string>
#include <strophe.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    static const bool timeStarted = GSProtocol::initServerTime();
    (void)timeStarted;
    static xmpp_ctx_t* context = [] {
        xmpp_initialize();
        return xmpp_ctx_new(nullptr, nullptr);
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    xmpp_stanza_t* stanza = xmpp_stanza_new_from_string(context, text.c_str());
    if (!stanza)
        return 0;
    chat::AbstractMessageResponse msg;
    if (chat::readMessageStanza(stanza, context, "me@localhost/r", "system@localhost/s", msg))
    {
        msg.roomIndex = msg.fromJID.empty() ? -1 : 0;
        if (chat::senderMatchesStanza(msg))
            chat::decryptMessage(msg, chat::getScramblingKey());
    }
    xmpp_stanza_release(stanza);
    return 0;
}
