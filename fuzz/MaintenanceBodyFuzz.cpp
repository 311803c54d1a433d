// The body of a maintenance answer: base64 text of a property list, read
// within its length by the server-error checker.
#include "FuzzSupport.h"

#include "core/plist/Plist.h"
#include "tools/server_error_checker/server_error_checker.h"

#include <climits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    if (size > size_t(INT32_MAX))
        return 0;
    plist::Element* info = server_error_checker::decodeMaintenanceInfo(data, int32_t(size));
    if (info)
        plist::destroyElement(info);
    return 0;
}
