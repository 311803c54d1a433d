#pragma once

#include "network/GSProtocol/NetworkAPI.h"

#include <vector>

namespace GSProtocol
{
struct AsyncRequest;

// The HTTP transport: POSTs a request's serialised bytes with libcurl, one
// background task per transfer, and reports finished transfers to the
// request layer from its update on the main thread.
class NetworkAPICurl final : public NetworkAPI
{
public:
    explicit NetworkAPICurl(Listener* listener);
    ~NetworkAPICurl() override;

    bool init() override;
    int32_t getType() const override { return 0; }
    bool createRequest(Request* request) override;
    bool cancel(Request* request) override;
    bool remove(Request* request) override;
    void update(float dt) override;
    double getStartTransferTime(Request* request) override;
    uint32_t getSerializedSize(const google::protobuf::MessageLite& message) override;
    bool serialize(const google::protobuf::MessageLite& message, DataBuffer* buffer) override;

    // Event 50: a transfer task finished.
    void onEvent(unsigned char id, void* data) override;

    uint32_t getNumActive() const { return uint32_t(mActive.size()); }

private:
    Listener* mListener = nullptr;
    std::vector<AsyncRequest*> mActive;  // in start order
};
}  // namespace GSProtocol
