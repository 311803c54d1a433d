#pragma once

#include "common/SimpleString.h"

#include <cstdint>

// Values of the network layer that the program used to carry built in. They
// are settings: the platform layer reads them from the application's
// configuration before the engine starts; tests set their own. The defaults
// are the built-in values.
namespace network
{
struct Settings
{
    // Key shared with the game server for request signatures. Never logged.
    SimpleString<64> signingKey{"0123456789abcdef"};
    // Certificate authorities trusted for HTTPS, a PEM file; empty: the
    // system's store. Peer and host verification are always on.
    SimpleString<512> caFile;
    // Seconds: the default request queue's connect and whole-transfer time-out.
    int32_t defaultQueueTimeout = 15;
    // Largest answer a transfer accepts; a longer one fails the transfer.
    uint32_t maxAnswerBytes = 64u << 20;
    // Most bytes reserved up front from an announced content length; the
    // buffer grows past it as data really arrives.
    uint32_t maxAnswerReserve = 1u << 20;
};

// Replaces the settings; takes effect for requests and transfers made after.
void setSettings(const Settings& settings);
const Settings& getSettings();
// Back to the built-in values.
void resetSettings();
}  // namespace network
