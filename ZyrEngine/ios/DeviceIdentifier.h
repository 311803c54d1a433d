#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The persistent device identifier (this installation's name for the
// engine), the hardware-address identifier and the lenient Base64 reader.
// Main thread only.
namespace zyr_ios
{
class UserDefaults;

// The user-defaults key of the identifier record: a data value of 64 bytes,
// the identifier's 36 characters and zero bytes. The text file of the user
// defaults keeps a data value as its Base64 text.
inline constexpr const char* kDeviceIdKey = "zyr_device_udid_new";
inline constexpr size_t kDeviceIdRecordSize = 64;

// The identifier stored in `defaults` (loaded by the caller); on first use a
// new random UUID is stored there and the defaults are written at once.
// Empty (with the assertion "result" reported) when no identifier can be made.
std::string getDeviceId(UserDefaults& defaults);

// The hardware-address identifier, from the Ethernet address of "en0".
namespace MacUdid
{
// The SHA-1 digest of the text's bytes as 40 upper-case hexadecimal digits.
std::string sha1(const std::string& text);
// The prefix (empty when hashed, "ios" otherwise) and the hardware address
// of "en0" as "XX:XX:...", then SHA-1 (hashed) or MD5 in lower case (not
// hashed) of that text. Without an "en0" Ethernet address the text is the
// prefix alone; when the interfaces cannot be listed, "".
std::string getMacUDID(bool hashed);
std::string getMacUDID();
}  // namespace MacUdid

// Standard Base64 with padding, no line breaks; the whole data is encoded
// (`length` is not read).
std::string base64StringFromData(const std::vector<uint8_t>& data, size_t length);
// Reads every character by its low 7 bits and skips what is not in the
// alphabet ("=", blanks, line breaks); groups of 4 give 3 bytes, a rest of
// 2 or 3 symbols 1 or 2 bytes, a rest of 1 nothing. No bytes: nullopt.
std::optional<std::vector<uint8_t>> base64DataFromString(const std::string& text);
}  // namespace zyr_ios
