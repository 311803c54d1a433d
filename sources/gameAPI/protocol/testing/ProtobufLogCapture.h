#pragma once

#include <string>
#include <vector>

namespace qor_test
{
// Captures the lines that the protobuf runtime logs (for example the
// missing-required-fields error of ParseFromArray) while it lives, instead of
// letting them reach the standard error. One capture at a time.
class ProtobufLogCapture
{
public:
    struct Line
    {
        int level;  // google::protobuf::LogLevel
        std::string message;
    };

    ProtobufLogCapture();
    ~ProtobufLogCapture();
    ProtobufLogCapture(const ProtobufLogCapture&) = delete;
    ProtobufLogCapture& operator=(const ProtobufLogCapture&) = delete;

    const std::vector<Line>& lines() const;
    void clear();
};
}  // namespace qor_test
