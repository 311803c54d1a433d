// The attribution module's conversion data: a dictionary of texts that may
// hold any bytes, written out as JSON for the engine. Whatever is written
// must read back as the same dictionary; what cannot be written is empty.
#include "AnalyticsServiceTrov.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 16)
        return 0;
    // Keys and values alternate, separated by zero bytes; a value that
    // starts with '[' nests the rest of the input as an array of texts.
    const std::string input(reinterpret_cast<const char*>(data), size);
    nlohmann::json dictionary = nlohmann::json::object();
    size_t start = 0;
    std::string key;
    bool haveKey = false;
    while (start <= input.size())
    {
        size_t end = input.find('\0', start);
        if (end == std::string::npos)
            end = input.size();
        std::string part = input.substr(start, end - start);
        if (!haveKey)
        {
            key = std::move(part);
            haveKey = true;
        }
        else
        {
            if (!part.empty() && part[0] == '[')
                dictionary[key] = nlohmann::json::array({part.substr(1), part});
            else
                dictionary[key] = part;
            haveKey = false;
        }
        start = end + 1;
    }
    const std::string text = qor::AnalyticsServiceTrov::conversionText(dictionary);
    if (!text.empty())
    {
        const nlohmann::json back = nlohmann::json::parse(text, nullptr, false);
        if (back.is_discarded() || back != dictionary)
            abort();
    }
    return 0;
}
