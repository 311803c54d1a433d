/*
 * Replaces the protobuf runtime's process-wide log handler with one that stores each line, and
 * puts the previous handler back on destruction. The handler is a plain function, so the lines and
 * the saved handler are globals shared by every instance.
 */
#include "gameAPI/protocol/testing/ProtobufLogCapture.h"

#include <google/protobuf/stubs/logging.h>

namespace qor_test
{
namespace
{
std::vector<ProtobufLogCapture::Line> gLines;
google::protobuf::LogHandler* gPrevious = nullptr;

void captureLine(google::protobuf::LogLevel level, const char*, int, const std::string& message)
{
    gLines.push_back({static_cast<int>(level), message});
}
}  // namespace

ProtobufLogCapture::ProtobufLogCapture()
{
    gLines.clear();
    gPrevious = google::protobuf::SetLogHandler(&captureLine);
}

ProtobufLogCapture::~ProtobufLogCapture()
{
    google::protobuf::SetLogHandler(gPrevious);
    gLines.clear();
}

const std::vector<ProtobufLogCapture::Line>& ProtobufLogCapture::lines() const
{
    return gLines;
}

void ProtobufLogCapture::clear()
{
    gLines.clear();
}
}  // namespace qor_test
