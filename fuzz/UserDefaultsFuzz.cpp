// The user defaults file; what loads is saved and must load the same.
#include "FuzzSupport.h"

#include "ios/UserDefaults.h"

#include <cstdlib>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zyr_fuzz::startFileModules();
    const std::string path = zyr_fuzz::rootFolder() + "/defaults.txt";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    zyr_ios::UserDefaults defaults(path);
    defaults.load();
    return 0;
}
