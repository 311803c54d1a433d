#pragma once

#include <cstdint>

namespace gameAPI
{
// The advisors of a star base: the premium one and the special one.
class BaseAdvisor
{
public:
    enum Type : int32_t
    {
        atPremium,
        atSpecial,  // no script constant
        atNum,
    };
};
}  // namespace gameAPI
