// The launch parameters' reader: any bytes, as one text or as lines added to
// one list, give parameters whose names and values keep their bounds.
#include "launch/LaunchParameters.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
void check(const launch::Parameter& parameter)
{
    if (!launch::isValidName(parameter.name) || !launch::isValidValue(parameter.value))
        abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    launch::Parameter parameter;
    std::string reason;
    if (launch::parseParameter(text, parameter, reason))
    {
        check(parameter);
        if (parameter.name + "=" + parameter.value != text)
            abort();
    }
    else if (reason.empty())
        abort();

    launch::LaunchParameters parameters;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        launch::Parameter one;
        std::string why;
        const bool valid = launch::parseParameter(line, one, why);
        const bool added = parameters.add(line, why);
        if (added && (!valid || !parameters.find(one.name) || *parameters.find(one.name) != one.value))
            abort();
        start = end + 1;
    }
    if (parameters.size() > launch::kMaxParameters)
        abort();
    return 0;
}
