/*
 * Carries a chat account between two programs as four "name value" lines. Writing formats the
 * account, fills a temporary file and renames it into place; reading loads a bounded amount of the
 * file and hands it to the parser, which checks every value. Failures come back as false, on the
 * reading side with a reason that names the line where there is one.
 */
#include "ChatAccount.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xmppserver
{
bool isChatUserName(const std::string& user)
{
    if (user.empty() || user.size() > 64)
        return false;
    for (const char c : user)
    {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

namespace
{
bool parsePort(const std::string& text, int& out)
{
    // Five digits suffice for 65535 and keep the sum below at 99999 or less, so it cannot
    // overflow. Leading zeros pass: "00080" is 80.
    if (text.empty() || text.size() > 5)
        return false;
    int value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535)
        return false;
    out = value;
    return true;
}

bool hasControl(const std::string& text)
{
    // Without the cast, a signed char would make bytes from 0x80 up negative, and UTF-8 text would
    // count as control characters.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    return false;
}
}  // namespace

std::string formatChatAccount(const ChatAccount& account)
{
    return "port " + std::to_string(account.port) + "\nca " + account.caFile + "\nuser " + account.user +
           "\npassword " + account.password + "\n";
}

bool parseChatAccount(const std::string& text, ChatAccount& out, std::string& why)
{
    if (text.size() > kMaxChatAccountBytes)
    {
        why = "longer than " + std::to_string(kMaxChatAccountBytes) + " bytes";
        return false;
    }
    // Filled instead of `out`, which is assigned only after the last check, so a refused text
    // leaves the caller's account alone.
    ChatAccount read;
    bool seen[4] = {false, false, false, false};
    size_t start = 0;
    uint32_t number = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // Blank lines are counted before they are skipped, so the number in a reason matches what
        // an editor shows.
        ++number;
        const std::string where = "line " + std::to_string(number);
        if (line.empty())
            continue;
        if (line.size() > kMaxChatAccountLine || hasControl(line))
        {
            why = where + ": too long or a control character";
            return false;
        }
        // Only the first blank separates: "password p q" gives the value "p q". A line without one
        // is all name and has an empty value.
        const size_t blank = line.find(' ');
        const std::string name = line.substr(0, blank);
        const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
        static const char* const kNames[] = {"port", "ca", "user", "password"};
        int index = -1;
        for (int i = 0; i < 4; ++i)
            if (name == kNames[i])
                index = i;
        if (index < 0)
        {
            why = where + ": unknown name '" + name + "'";
            return false;
        }
        if (seen[index])
        {
            why = where + ": '" + name + "' given twice";
            return false;
        }
        seen[index] = true;
        // This refuses an empty "ca" or "password"; the port and user checks replace it and reject
        // empty text themselves.
        bool ok = !value.empty();
        if (index == 0)
            ok = parsePort(value, read.port);
        else if (index == 1)
            read.caFile = value;
        else if (index == 2)
        {
            ok = isChatUserName(value);
            read.user = value;
        }
        else
            read.password = value;
        if (!ok)
        {
            why = where + ": a bad value for '" + name + "'";
            return false;
        }
    }
    for (int i = 0; i < 4; ++i)
        if (!seen[i])
        {
            why = "a pair is missing";
            return false;
        }
    out = read;
    return true;
}

bool writeChatAccountFile(const std::string& path, const ChatAccount& account)
{
    // Beside the target, so that the rename stays within one file system and replaces the old file
    // in one step.
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string text = formatChatAccount(account);
    size_t done = 0;
    while (done < text.size())
    {
        // One call may take only part of the text, so the loop goes on from `done`. An interrupted
        // call is repeated; any other error leaves `done` short, which the check below notices.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    const bool written = done == text.size() && ::fsync(fd) == 0;
    // The close comes first so that it happens even after a failed write. The rename is reached
    // only when all bytes are written and synced; otherwise the file at `path` stays as it was.
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0)
    {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool readChatAccountFile(const std::string& path, ChatAccount& out, std::string& why)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
    {
        why = "cannot be read";
        return false;
    }
    std::string text;
    char buffer[1024];
    size_t n = 0;
    // With 1024-byte buffers a large file stops growing the text at 9216 bytes, just enough for
    // the parser to refuse it as too long.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() <= kMaxChatAccountBytes)
        text.append(buffer, n);
    // A read error and the end of the file both end the loop with 0, and the stream can tell them
    // apart only while it is open.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
    {
        why = "cannot be read";
        return false;
    }
    return parseChatAccount(text, out, why);
}
}  // namespace xmppserver
