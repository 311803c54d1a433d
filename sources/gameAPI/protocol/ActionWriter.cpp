#include "gameAPI/protocol/ActionWriter.h"

#include "core/Assert.h"
#include "network/GSProtocol/ServerTime.h"

#include <cstring>
#include <cwchar>

namespace gameAPI::protocol
{
namespace
{
using game_logic::user_actions::StarBaseUserActionArg;

// Little-endian bytes whatever the host order.
void appendLittleEndian32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((value >> (8 * i)) & 0xff));
}

void setInt(StarBaseUserActionArg& arg, int32_t value)
{
    std::string raw;
    appendLittleEndian32(raw, uint32_t(value));
    arg.set_raw_value(raw);
    arg.set_int_value(value);
}

void setFloat(StarBaseUserActionArg& arg, float value)
{
    uint32_t bits = 0;
    memcpy(&bits, &value, sizeof(bits));
    std::string raw;
    appendLittleEndian32(raw, bits);
    arg.set_raw_value(raw);
    arg.set_float_value(value);
}

void setText(StarBaseUserActionArg& arg, const char* text)
{
    arg.set_raw_value(text);
    arg.set_string_value(text);
}

// A wide text goes as one 32-bit unit per character, never as the memory of
// the host's wchar_t, so the bytes are the same on every platform.
void setWideText(StarBaseUserActionArg& arg, const wchar_t* text)
{
    std::string raw;
    for (const wchar_t* c = text; *c; ++c)
        appendLittleEndian32(raw, uint32_t(*c));
    arg.set_raw_value(raw);
}

template <typename T>
const T* pointerValue(const UniParam<64>& value)
{
    return value.getValue<T*>();
}
}  // namespace

bool encodeActionArgValue(const UniParam<64>& value, StarBaseUserActionArg& arg)
{
    if (value.isType<int32_t>())
        setInt(arg, value.getValue<int32_t>());
    else if (value.isType<uint32_t>())
        setInt(arg, int32_t(value.getValue<uint32_t>()));
    else if (value.isType<int16_t>())
        setInt(arg, value.getValue<int16_t>());
    else if (value.isType<uint16_t>())
        setInt(arg, value.getValue<uint16_t>());
    else if (value.isType<int8_t>())
        setInt(arg, value.getValue<int8_t>());
    else if (value.isType<uint8_t>())
        setInt(arg, value.getValue<uint8_t>());
    else if (value.isType<float>())
        setFloat(arg, value.getValue<float>());
    else if (value.isType<double>())
        setFloat(arg, float(value.getValue<double>()));
    else if (value.isType<bool>())
    {
        const bool flag = value.getValue<bool>();
        arg.set_raw_value(flag ? "\x01" : std::string(1, '\0'));
        arg.set_bool_value(flag);
    }
    else if (value.isString() || value.isType<const char*>() || value.isType<char*>())
    {
        const char* text = value.isString()        ? value.getString()
                           : value.isType<char*>() ? pointerValue<char>(value)
                                                   : value.getValue<const char*>();
        if (!ZYR_CHECK(text))
            text = "";
        setText(arg, text);
    }
    else if (value.isWString() || value.isType<const wchar_t*>() || value.isType<wchar_t*>())
    {
        const wchar_t* text = value.isWString()          ? value.getWString()
                              : value.isType<wchar_t*>() ? pointerValue<wchar_t>(value)
                                                         : value.getValue<const wchar_t*>();
        if (!ZYR_CHECK(text))
            text = L"";
        setWideText(arg, text);
    }
    else if (value.isType<RawBytes>())
    {
        const RawBytes& bytes = value.getValue<RawBytes>();
        if (ZYR_CHECK(bytes.data || bytes.count == 0))
            arg.set_raw_value(static_cast<const char*>(bytes.data), bytes.count);
        else
            arg.set_raw_value("");
    }
    else
    {
        return false;
    }
    return true;
}

bool ActionWriter::write(const char* name, const NamedUniParam* params, uint32_t count, int64_t time, std::string& out)
{
    out.clear();
    if (!ZYR_CHECK(name) || !ZYR_CHECK(params || count == 0))
        return false;

    mAction.Clear();
    mAction.set_name(name);
    mAction.set_time(uint32_t(time > 0 ? time : GSProtocol::getServerTimeCurrent()));
    mAction.set_action_number(mNextActionNumber++);
    for (uint32_t i = 0; i < count; ++i)
    {
        StarBaseUserActionArg arg;
        if (!encodeActionArgValue(params[i].value, arg))
        {
            ZYR_REPORT("Unknown param type!");
            continue;
        }
        arg.set_name(params[i].name.c_str());
        *mAction.add_args() = std::move(arg);
    }
    // Every required field was just set, so the presence check is skipped.
    mAction.SerializePartialToString(&out);
    mAction.Clear();
    return true;
}
}  // namespace gameAPI::protocol
