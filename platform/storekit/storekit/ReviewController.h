#pragma once

#include <cstdint>

// The store's review prompt: whether the system offers it, and the requests
// made, recorded.
namespace storekit
{
class ReviewController
{
public:
    static bool isAvailable() { return msAvailable; }
    static void requestReview() { ++msRequests; }

    // Test controls.
    static void setAvailable(bool available) { msAvailable = available; }
    static uint32_t requestCount() { return msRequests; }
    static void reset()
    {
        msAvailable = true;
        msRequests = 0;
    }

private:
    static inline bool msAvailable = true;
    static inline uint32_t msRequests = 0;
};
}  // namespace storekit
