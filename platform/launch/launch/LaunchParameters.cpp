#include "launch/LaunchParameters.h"

#include <algorithm>

namespace launch
{
namespace
{
bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Printable text: UTF-8 passes byte by byte; control bytes and DEL do not.
bool isValueChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u != 0x7f;
}
}  // namespace

bool isValidName(std::string_view name)
{
    return !name.empty() && name.size() <= kMaxNameLength && std::all_of(name.begin(), name.end(), isNameChar);
}

bool isValidValue(std::string_view value)
{
    return value.size() <= kMaxValueLength && std::all_of(value.begin(), value.end(), isValueChar);
}

bool parseParameter(std::string_view text, Parameter& out, std::string& reason)
{
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos)
    {
        reason = "not of the form name=value";
        return false;
    }
    const std::string_view name = text.substr(0, equals);
    const std::string_view value = text.substr(equals + 1);
    if (!isValidName(name))
    {
        reason = "the name must be 1 to " + std::to_string(kMaxNameLength) + " letters, digits or '_'";
        return false;
    }
    if (!isValidValue(value))
    {
        reason = "the value must be at most " + std::to_string(kMaxValueLength) + " bytes without control characters";
        return false;
    }
    out.name = std::string(name);
    out.value = std::string(value);
    return true;
}

bool LaunchParameters::add(std::string_view text, std::string& reason)
{
    Parameter parameter;
    return parseParameter(text, parameter, reason) && set(parameter, reason);
}

bool LaunchParameters::set(const Parameter& parameter, std::string& reason)
{
    if (!isValidName(parameter.name) || !isValidValue(parameter.value))
    {
        reason = "not a valid parameter";
        return false;
    }
    for (Parameter& kept : mParameters)
        if (kept.name == parameter.name)
        {
            kept.value = parameter.value;
            return true;
        }
    if (mParameters.size() >= kMaxParameters)
    {
        reason = "more than " + std::to_string(kMaxParameters) + " parameters";
        return false;
    }
    mParameters.push_back(parameter);
    return true;
}

const std::string* LaunchParameters::find(std::string_view name) const
{
    for (const Parameter& kept : mParameters)
        if (kept.name == name)
            return &kept.value;
    return nullptr;
}

LaunchParameters& LaunchParameters::process()
{
    static LaunchParameters parameters;
    return parameters;
}
}  // namespace launch
