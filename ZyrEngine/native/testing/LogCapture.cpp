#include "testing/LogCapture.h"

#include "core/Log.h"
#include "core/PlatformCallbacks.h"

#include <cstdio>
#include <mutex>

namespace zyr_test
{
namespace
{
std::mutex gMutex;
std::vector<std::string> gRecords;
std::vector<AssertCapture::Report> gReports;

void captureSink(const char* text, size_t length)
{
    std::lock_guard<std::mutex> guard(gMutex);
    gRecords.emplace_back(text, length);
}

void stderrSink(const char* text, size_t length)
{
    fwrite(text, 1, length, stderr);
    fflush(stderr);
}

void captureAssertion(const char* file, int32_t line, const char* expression, const char* info)
{
    std::lock_guard<std::mutex> guard(gMutex);
    gReports.push_back({file, line, expression, info});
}
}  // namespace

LogCapture::LogCapture()
{
    clear();
    zyr_log::setSink(captureSink);
}

LogCapture::~LogCapture()
{
    zyr_log::setSink(nullptr);
}

std::string LogCapture::text() const
{
    std::lock_guard<std::mutex> guard(gMutex);
    std::string all;
    for (const std::string& record : gRecords)
        all += record;
    return all;
}

int LogCapture::count(const std::string& fragment) const
{
    std::lock_guard<std::mutex> guard(gMutex);
    int n = 0;
    for (const std::string& record : gRecords)
        n += record.find(fragment) != std::string::npos ? 1 : 0;
    return n;
}

std::vector<std::string> LogCapture::records() const
{
    std::lock_guard<std::mutex> guard(gMutex);
    return gRecords;
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> guard(gMutex);
    gRecords.clear();
}

AssertCapture::AssertCapture()
{
    clear();
    platform::setOnAssertion(captureAssertion);
}

AssertCapture::~AssertCapture()
{
    platform::setOnAssertion(nullptr);
}

const std::vector<AssertCapture::Report>& AssertCapture::reports() const
{
    return gReports;
}

int AssertCapture::countExpression(const std::string& expression) const
{
    std::lock_guard<std::mutex> guard(gMutex);
    int n = 0;
    for (const Report& report : gReports)
        n += report.expression == expression ? 1 : 0;
    return n;
}

void AssertCapture::clear()
{
    std::lock_guard<std::mutex> guard(gMutex);
    gReports.clear();
}

void logToStderr()
{
    zyr_log::setSink(stderrSink);
}
}  // namespace zyr_test
