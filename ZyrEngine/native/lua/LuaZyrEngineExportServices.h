#pragma once

#include "lua/LuaZyrPrivate.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/chat/ChatMessageResponse.h"

// A server answer as a non-owning script object "Response": the game's own
// bindings push one while the answer's event is delivered.
ZYR_LUA_TYPE(GSProtocol::Response)
// A chat message as a non-owning script object "chat_AbstractMessageResponse",
// pushed by the game while the message's event is delivered.
ZYR_LUA_TYPE(chat::AbstractMessageResponse)
