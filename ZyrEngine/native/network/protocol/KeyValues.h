#pragma once

#include "gs_protocol.pb.h"

#include <cstdint>

// Operations on the argument bag that every caller of the request protocol
// fills. Keys and values are raw bytes: a value may hold zero bytes.
namespace gs_protocol
{
// Constructs an empty bag in the given storage.
void initKeyValues(KeyValues* bag);
inline KeyValues& getKeyValuesMessage(KeyValues& bag)
{
    return bag;
}
bool isKeyValuesEmpty(const KeyValues& bag);
// Removes every pair; the pair objects stay allocated for reuse.
void clearKeyValues(KeyValues& bag);

// Appends one pair, reusing a cleared pair object before allocating one.
KeyValue* addKeyValueImpl(KeyValues& bag, const void* key, uint32_t keyLen, const void* value, uint32_t valueLen);
KeyValue* addKeyValue(KeyValues& bag, const char* key, const char* value);
// The value is the wide text's raw characters, four bytes each.
KeyValue* addKeyValueWide(KeyValues& bag, const char* key, const wchar_t* value);
// The value is the message serialised.
KeyValue* addKeyValueMessage(KeyValues& bag, const char* key, const google::protobuf::MessageLite& message);
KeyValue* addKeyValueBytes(KeyValues& bag, const char* key, const void* data, uint32_t length);
}  // namespace gs_protocol
