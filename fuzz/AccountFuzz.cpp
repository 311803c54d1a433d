// The account's outside input: the identity file and the define service's
// control parameters. The first byte chooses: 0, the rest as the file's raw
// bytes; 1, the rest as the file's property list, wrapped as a good file
// (checksum and scrambling) so that it reaches the reader behind them; any
// other, the rest as the define service's answer.
#include "FuzzSupport.h"

#include "common/SimpleString.h"
#include "common/account/Account.h"
#include "tools/Tools.h"

#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> wrapped(const uint8_t* body, size_t size)
{
    SimpleString<33> checksum;
    tools::md5Hex(body, uint32_t(size), checksum);
    std::vector<uint8_t> file(checksum.c_str(), checksum.c_str() + 32);
    file.push_back(0);
    file.insert(file.end(), body, body + size);
    // As the account scrambles it: the key into the first byte, then each
    // byte into the next.
    file[0] ^= account::getSettings().fileKey;
    for (size_t i = 1; i < file.size(); ++i)
        file[i] ^= file[i - 1];
    return file;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startEngine();
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    const uint8_t* rest = data + 1;
    const size_t length = size - 1;
    if (mode == 0)
        account::_readIdentity(rest, uint32_t(length));
    else if (mode == 1)
    {
        const std::vector<uint8_t> file = wrapped(rest, length);
        account::_readIdentity(file.data(), uint32_t(file.size()));
    }
    else
    {
        std::vector<uint8_t> answer(rest, rest + length);
        answer.push_back(0);  // as the download gives it
        account::_applyControlParams("http://127.0.0.1/define/api/get/fuzz", answer.data(), uint32_t(length));
    }
    account::getId();
    for (int32_t service = 0; service < int32_t(account::numServices); ++service)
        account::getServiceUserName(service);
    return 0;
}
