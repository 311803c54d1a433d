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
bool appendKind(char conversion, const char* length, std::string& out)
{
    const bool none = !*length;
    const auto is = [length](const char* modifier) { return strcmp(length, modifier) == 0; };
    if (conversion && strchr("diouxX", conversion))
    {
        if (is("L"))
            return false;
        out += none || is("h") || is("hh") ? "i" : length;  // short ones promote to int
    }
    else if (conversion && strchr("fFeEgGaA", conversion))
    {
        if (!none && !is("l") && !is("L"))
            return false;
        out += is("L") ? "D" : "f";
    }
    else if (conversion == 'c' || conversion == 's')
    {
        if (!none && !is("l"))
            return false;
        out += none ? conversion : char(conversion == 'c' ? 'W' : 'S');
    }
    else if (conversion == 'p' && none)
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
        char length[3] = {};  // the length modifier: "", "h", "hh", "l", "ll", ...
        if ((p[0] == 'h' && p[1] == 'h') || (p[0] == 'l' && p[1] == 'l'))
        {
            memcpy(length, p, 2);
            p += 2;
        }
        else if (*p && strchr("hlLzjt", *p))
            length[0] = *p++;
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
