// The chat's game-server answers, read as the chat service reads them: the
// credentials dictionary, and the history items, each message that builds
// going through the sender rules and the descrambler.
#include "FuzzSupport.h"

#include "network/GSProtocol/AnswerInfo.h"
#include "network/GSProtocol/ServerTime.h"
#include "network/chat/ChatCredentials.h"
#include "network/chat/ChatMessageResponse.h"
#include "network/chat/MessageScrambling.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    static const bool timeStarted = GSProtocol::initServerTime();
    (void)timeStarted;
    plist::Element* info = GSProtocol::loadAnswerPropertyList(data, int32_t(size));
    if (!info)
        return 0;
    ChatCredentials credentials;
    ChatServerInfo server;
    chat::readCredentialsAnswer(plist::Elem(info), credentials, server);
    const uint32_t count = plist::getNumElems(plist::Elem(info));
    for (uint32_t i = 0; i < count; ++i)
    {
        chat::AbstractMessageResponse msg;
        if (!chat::readHistoryItem(plist::getElemByIndex(plist::Elem(info), i), "me@localhost/r", "system@localhost/s",
                                   "fuzz", msg))
            continue;
        msg.roomIndex = 0;
        if (chat::senderMatchesStanza(msg))
            chat::decryptMessage(msg, chat::getScramblingKey());
    }
    GSProtocol::releaseAnswerPropertyList(info);
    return 0;
}
