#pragma once

#include <string>
#include <vector>

namespace zyr_test
{
// Captures every log record written while it lives, instead of printing it.
// One capture at a time.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything written so far, records concatenated.
    std::string text() const;
    // Number of records that contain `fragment`.
    int count(const std::string& fragment) const;
    bool contains(const std::string& fragment) const { return count(fragment) > 0; }
    std::vector<std::string> records() const;
    void clear();
};

// Captures the assertion reports (the platform's assertion slot) while it lives.
class AssertCapture
{
public:
    struct Report
    {
        std::string file;
        int line;
        std::string expression;
        std::string info;
    };

    AssertCapture();
    ~AssertCapture();
    AssertCapture(const AssertCapture&) = delete;
    AssertCapture& operator=(const AssertCapture&) = delete;

    const std::vector<Report>& reports() const;
    size_t count() const { return reports().size(); }
    // Number of reports whose expression is `expression`.
    int countExpression(const std::string& expression) const;
    void clear();
};

// Sends log records to the standard error, where death tests look for them.
void logToStderr();
}  // namespace zyr_test
