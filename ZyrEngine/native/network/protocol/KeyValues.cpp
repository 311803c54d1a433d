/*
 * Appends key and value pairs to a request's argument bag. The text, wide text, message and raw
 * byte variants work out their lengths and end in addKeyValueImpl, which stores the bytes in a new
 * pair. A failed check returns null and leaves the bag unchanged.
 */
#include "network/protocol/KeyValues.h"

#include "core/Assert.h"

#include <cstring>
#include <cwchar>
#include <new>
#include <string>

namespace gs_protocol
{
void initKeyValues(KeyValues* bag)
{
    // Placement new runs no destructor on what was there, so the storage must not already hold a
    // live bag.
    new (bag) KeyValues();
}

bool isKeyValuesEmpty(const KeyValues& bag)
{
    return bag.pairs_size() == 0;
}

void clearKeyValues(KeyValues& bag)
{
    bag.mutable_pairs()->Clear();
}

KeyValue* addKeyValueImpl(KeyValues& bag, const void* key, uint32_t keyLen, const void* value, uint32_t valueLen)
{
    // A null pointer is accepted only with a length of zero.
    if (!ZYR_CHECK((key || !keyLen) && (value || !valueLen)))
        return nullptr;
    // RepeatedPtrField::Add hands back a cleared element when one is kept.
    KeyValue* pair = bag.add_pairs();
    pair->set_key(static_cast<const char*>(key), keyLen);
    pair->set_value(static_cast<const char*>(value), valueLen);
    return pair;
}

KeyValue* addKeyValue(KeyValues& bag, const char* key, const char* value)
{
    if (!ZYR_CHECK(key && value))
        return nullptr;
    return addKeyValueImpl(bag, key, uint32_t(strlen(key)), value, uint32_t(strlen(value)));
}

KeyValue* addKeyValueWide(KeyValues& bag, const char* key, const wchar_t* value)
{
    if (!ZYR_CHECK(key && value))
        return nullptr;
    // wcslen counts characters, so "hi" gives 2 * 4 = 8 bytes.
    return addKeyValueImpl(bag, key, uint32_t(strlen(key)), value, uint32_t(wcslen(value) * 4));
}

KeyValue* addKeyValueMessage(KeyValues& bag, const char* key, const google::protobuf::MessageLite& message)
{
    if (!ZYR_CHECK(key))
        return nullptr;
    // One scratch string for every call: its storage is kept between messages.
    static std::string sBytes;
    sBytes.clear();
    // Partial: absent required fields do not fail here.
    if (!ZYR_CHECK(message.AppendPartialToString(&sBytes)))
        return nullptr;
    return addKeyValueImpl(bag, key, uint32_t(strlen(key)), sBytes.data(), uint32_t(sBytes.size()));
}

KeyValue* addKeyValueBytes(KeyValues& bag, const char* key, const void* data, uint32_t length)
{
    if (!ZYR_CHECK(key))
        return nullptr;
    return addKeyValueImpl(bag, key, uint32_t(strlen(key)), data, length);
}
}  // namespace gs_protocol
