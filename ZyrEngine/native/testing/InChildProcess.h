#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zyr_test
{
// How a body run in a child process ended.
struct ChildEnd
{
    bool hung = false;  // still running at the deadline, then killed
    int status = -1;    // the body's answer as the exit status; -1 when hung or killed by a signal
};

// Runs `body` in a forked child and waits up to `deadline` for it, for tests
// of code that would hang for good (two threads each waiting on a lock the
// other holds): the test fails instead of hanging, and the locks it leaves
// held die with the child. The child takes the caller's state as it is and
// starts its own threads; it ends with the body's answer without running the
// process's exit code.
inline ChildEnd inChildProcess(const std::function<int()>& body, std::chrono::milliseconds deadline)
{
    ChildEnd end;
    const pid_t child = fork();
    if (child < 0)
        return end;
    if (child == 0)
        _exit(body());
    const auto stop = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() >= stop)
        {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            end.hung = true;
            return end;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status))
        end.status = WEXITSTATUS(status);
    return end;
}
}  // namespace zyr_test
