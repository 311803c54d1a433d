#pragma once

#include <string>

namespace zyr_test
{
// "<prefix><n><suffix>", as tests name a series of objects. Built by
// appending to one string: GCC 12 at -O3 reports a false overlap
// (-Wrestrict) in `"literal" + std::to_string(n)`.
inline std::string numberedName(const char* prefix, long long n, const char* suffix = "")
{
    std::string name = prefix;
    name += std::to_string(n);
    name += suffix;
    return name;
}
}  // namespace zyr_test
