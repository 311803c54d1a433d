// Comparison of printf format texts by the arguments they consume.

#include "common/localization/Localization.h"

#include <cstring>
#include <string>

namespace localization
{
namespace
{
// The argument kind of one conversion with its length modifier; false for
// "%n", unknown conversions and modifiers that do not fit them.
bool appendKind(char conversion, const std::string& length, std::string& out)
{
    if (conversion && strchr("diouxX", conversion))
    {
        if (length == "L")
            return false;
        out += length.empty() || length == "h" || length == "hh" ? "i" : length;  // short ones promote to int
    }
    else if (conversion && strchr("fFeEgGaA", conversion))
    {
        if (length != "" && length != "l" && length != "L")
            return false;
        out += length == "L" ? "D" : "f";
    }
    else if (conversion == 'c' || conversion == 's')
    {
        if (length != "" && length != "l")
            return false;
        out += length.empty() ? conversion : char(conversion == 'c' ? 'W' : 'S');
    }
    else if (conversion == 'p' && length.empty())
        out += 'p';
    else
        return false;
    out += ',';
    return true;
}

// Appends the kind of every consumed argument, each ended by ','. False for what a
// translated text may never hold: "%n", positional arguments, unknown or
// unfinished conversions.
bool signatureOf(const char* format, std::string& out)
{
    out.clear();
    if (!format)
        return false;
    for (const char* p = format; *p; ++p)
    {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p && strchr("-+ #0'", *p))
            ++p;
        if (*p == '*')
        {
            out += "i,";
            ++p;
        }
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '$')
            return false;
        if (*p == '.')
        {
            ++p;
            if (*p == '*')
            {
                out += "i,";
                ++p;
            }
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        std::string length;
        if ((p[0] == 'h' && p[1] == 'h') || (p[0] == 'l' && p[1] == 'l'))
        {
            length.assign(p, 2);
            p += 2;
        }
        else if (*p && strchr("hlLzjt", *p))
            length.assign(p++, 1);
        if (!appendKind(*p, length, out))
            return false;
    }
    return true;
}
}  // namespace

bool formatsMatch(const char* format, const char* reference)
{
    std::string a;
    std::string b;
    return signatureOf(format, a) && signatureOf(reference, b) && a == b;
}
}  // namespace localization
