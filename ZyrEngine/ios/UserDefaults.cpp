#include "ios/UserDefaults.h"

#include "core/Log.h"

#include <cstdio>
#include <fstream>
#include <random>

namespace zyr_ios
{
void UserDefaults::load()
{
    mValues.clear();
    std::ifstream in(mPath);
    std::string line;
    while (std::getline(in, line))
    {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        mValues[line.substr(0, eq)] = line.substr(eq + 1);
    }
}

bool UserDefaults::save() const
{
    const std::string temporary = mPath + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const auto& [key, value] : mValues)
            out << key << '=' << value << '\n';
        out.flush();
        if (!out)
        {
            ZYR_LOG_ERROR("Couldn't write user defaults to '%s'\n", temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), mPath.c_str()) != 0)
    {
        ZYR_LOG_ERROR("Couldn't replace user defaults at '%s'\n", mPath.c_str());
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::string UserDefaults::get(const std::string& key) const
{
    const auto it = mValues.find(key);
    return it == mValues.end() ? std::string() : it->second;
}

bool UserDefaults::set(const std::string& key, const std::string& value)
{
    if (key.empty() || key.find_first_of("=\n\r") != std::string::npos ||
        value.find_first_of("\n\r") != std::string::npos)
        return false;
    mValues[key] = value;
    return true;
}

std::string make_uuid()
{
    std::random_device device;
    unsigned char bytes[16];
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(device());
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // variant 1
    char text[37];
    snprintf(text, sizeof(text),
             "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2],
             bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10], bytes[11], bytes[12],
             bytes[13], bytes[14], bytes[15]);
    return text;
}
}  // namespace zyr_ios
