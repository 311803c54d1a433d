#pragma once

#include <cstdint>

namespace GSProtocol
{
// Timings of one finished network exchange, as the transfer layer measured
// them. The field order is the order in which diagnostics print them.
struct NetworkInfo
{
    bool valid = false;  // the timings below were measured
    int32_t nameLookup = 0;
    int32_t connect = 0;
    int32_t appConnect = 0;  // the TLS handshake
    int32_t preTransfer = 0;
    int32_t startTransfer = 0;
    int32_t endTransfer = 0;
    int32_t total = 0;
    int32_t download = 0;
    int32_t upload = 0;
};
}  // namespace GSProtocol
