// The game server's answers to the account's requests: any bytes as the
// answer's property list, read as the authentication answer (the id it
// grants), as a service's status answer (the copy the account keeps) and as
// a service's connect answer (the state and account it leads to).
#include "FuzzSupport.h"

#include "common/account/Account.h"
#include "core/Memory.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    plist::Element* info = zyr_fuzz::loadPlist(data, size);
    if (!info)
        return 0;
    const plist::Elem answer(info);
    const char* source = "http://127.0.0.1/proto_gs_api/fuzz";

    const account::AuthenticationAnswer authentication = account::_readAuthenticationAnswer(answer, source);
    if (authentication.failed != bool(plist::getElem(answer, "error")))
        abort();

    // The copy is the answer's dictionary, whole: it saves as the answer does.
    plist::Element* status = account::_readStatusAnswer(answer, source, account::sGameCenter);
    if (bool(status) != (plist::getType(answer) == plist::tDict))
        abort();
    if (status)
    {
        uint32_t copyLength = 0;
        uint32_t answerLength = 0;
        uint8_t* copy = plist::save(status, true, &copyLength);
        uint8_t* original = plist::save(info, true, &answerLength);
        if (copyLength != answerLength || (copy && original && memcmp(copy, original, copyLength) != 0))
            abort();
        zyr_free(copy);
        zyr_free(original);
        plist::destroyElement(status);
    }

    const account::ConnectAnswer connect = account::_readConnectAnswer(answer, source);
    if (connect.result.length() > 31 || (connect.outcome == account::coSwitched) == connect.accountId.empty())
        abort();
    plist::destroyElement(info);
    return 0;
}
