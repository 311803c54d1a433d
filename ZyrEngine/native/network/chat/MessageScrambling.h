#pragma once

#include "network/chat/ChatMessageResponse.h"

#include <cstdint>

// Scrambling and signing of chat message bodies. The body is the signature
// (the CRC-32 of the sender's userId + JID + display name, as eight hex
// digits) followed by the text, scrambled with a key shared by every client.
namespace chat
{
// The scrambling key: a setting, the same for every client that must talk to
// each other. Never logged.
void setScramblingKey(uint32_t key);
uint32_t getScramblingKey();

// The scrambled body of `text` signed for the sender named by the three
// texts, in a new buffer (zyr_free) of *outLength bytes; null on failure.
// The signed text is cut to 1024 bytes on a whole character.
uint8_t* encryptMessageFor(const char* userId, const char* jid, const char* displayName, const char* text,
                           uint32_t* outLength, uint32_t key);
// Replaces the record's scrambled body by its text when the body opens with
// the key and is signed for the sender the record names; false, with the
// line, otherwise.
bool decryptMessage(AbstractMessageResponse& msg, uint32_t key);

// The sender a body names against the stanza that carried it: a room
// message's nick (the resource of fromJID) must be the claimed userId, a
// direct message's bare fromJID the bare claimed JID. History records and
// local copies (no fromJID) are not checked.
bool senderMatchesStanza(const AbstractMessageResponse& msg);
}  // namespace chat
