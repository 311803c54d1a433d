#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The parameters the application was launched with, as "name=value" pairs
// (on the device they come with the launch; here from the program's command
// line and its session file). They are outside input: a name is 1 to
// kMaxNameLength letters, digits or '_', a value at most kMaxValueLength
// bytes without control characters, and a process keeps at most
// kMaxParameters of them. A refused one is answered with a reason for the
// caller to report; nothing is logged here.
namespace launch
{
constexpr size_t kMaxNameLength = 63;
// The platform callback table hands texts over in 256-byte answers.
constexpr size_t kMaxValueLength = 255;
constexpr size_t kMaxParameters = 32;

struct Parameter
{
    std::string name;
    std::string value;
};

// Splits "name=value" at its first '=' and checks both parts; false with
// `reason` set for text that is not a parameter.
bool parseParameter(std::string_view text, Parameter& out, std::string& reason);
bool isValidName(std::string_view name);
bool isValidValue(std::string_view value);

class LaunchParameters
{
public:
    // Adds a parameter or replaces the value of one of that name; false with
    // `reason` set when the text is refused or the list is full.
    bool add(std::string_view text, std::string& reason);
    bool set(const Parameter& parameter, std::string& reason);
    // The value, or null when no parameter has that name.
    const std::string* find(std::string_view name) const;
    size_t size() const { return mParameters.size(); }
    // Every parameter kept, in the order of their first addition.
    const std::vector<Parameter>& entries() const { return mParameters; }
    void clear() { mParameters.clear(); }

    // The process's own list, filled once at start.
    static LaunchParameters& process();

private:
    std::vector<Parameter> mParameters;
};
}  // namespace launch
