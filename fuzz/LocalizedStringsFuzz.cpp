// The bundle's localized strings file: any bytes parsed; what parses is
// written out again as quoted entries and must parse to the same strings.
#include "foundation/StringsFile.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace
{
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::map<std::string, std::string> strings;
    std::string error;
    const bool parsed = foundation::parseStringsFile(bytes, strings, error);
    if (parsed != error.empty() || (!parsed && !strings.empty()))
        abort();
    if (!parsed)
        return 0;
    std::string again;
    for (const auto& [key, value] : strings)
        again += quoted(key) + " = " + quoted(value) + ";\n";
    std::map<std::string, std::string> reread;
    if (!foundation::parseStringsFile(again, reread, error) || reread != strings)
        abort();
    return 0;
}
