// The strings file: any bytes as the English table, then every id that went
// in must come back out with a text, and a missing one with its default.
#include "FuzzSupport.h"

#include "common/localization/Localization.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        zyr_fuzz::startFileModules();
        localization::init();
        if (!localization::setLanguage(localization::lEnglish, false))
            abort();
        return zyr_fuzz::writeDataFile("strings/strings_eng.txt", nullptr, 0);
    }();
    // The data folder is read-only to the engine: the file goes in beside it.
    zyr_fuzz::writeDataFile("strings/strings_eng.txt", data, size);
    localization::reloadStrings();
    // An id is what comes before the first ";" of a line.
    const char* text = reinterpret_cast<const char*>(data);
    const void* semicolon = size ? memchr(text, ';', size) : nullptr;
    if (semicolon && size >= 4)
    {
        const size_t length = size_t(static_cast<const char*>(semicolon) - text);
        if (length <= 128 && !memchr(text, 0, length) && !memchr(text, '\n', length) && !memchr(text, '\r', length))
        {
            const std::string id(text, length);
            if (!localization::hasString(id.c_str()) || !localization::getString(id.c_str(), nullptr))
                abort();
        }
    }
    // The probe id is missing unless the input itself holds it.
    static const char kProbe[] = "\x01 no such id";
    const bool probeInInput = size && memmem(data, size, kProbe, sizeof kProbe - 1);
    if (!probeInInput &&
        (localization::hasString(kProbe) || strcmp(localization::getString(kProbe, "default"), "default") != 0))
        abort();
    char buffer[64];
    localization::formatString(buffer, sizeof buffer, "fmt", "%d %s", 7, "seven");
    return 0;
}
