/*
 * Creates and deletes a named network namespace with the "ip" tool, and runs code inside it. The
 * constructor makes it and brings its loopback up; without root it does nothing and Exists stays
 * false. Enter moves one thread by opening the file that "ip netns" keeps for the name. RunInside
 * forks a child that enters, runs the body and sends its text back through a pipe, while the
 * parent reads against a deadline and then reaps the child.
 */
#include "support/NmcNetNamespace.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

void WriteAll(int fd, const std::string& text)
{
    // A pipe may take just part of the text at once, so the loop continues from the bytes already
    // written.
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0 && errno != EINTR)
            return;
        if (n > 0)
            done += static_cast<size_t>(n);
    }
}

}  // namespace

NmcNetNamespace::NmcNetNamespace(const std::string& name)
    : m_name(name + "-" + std::to_string(getpid())), m_created(false)
{
    if (!IsRoot())
        return;
    // Removes a leftover of the same name, which would make the add fail. The result is ignored
    // because normally there is nothing to delete.
    Shell("ip netns del " + m_name);
    m_created = Shell("ip netns add " + m_name) && Ip("link set lo up");
}

NmcNetNamespace::~NmcNetNamespace()
{
    if (m_created)
        Shell("ip netns del " + m_name);
}

bool NmcNetNamespace::IsRoot()
{
    return geteuid() == 0;
}

bool NmcNetNamespace::Ip(const std::string& arguments) const
{
    return Shell("ip -n " + m_name + " " + arguments);
}

bool NmcNetNamespace::Enter() const
{
    const int fd = open(("/run/netns/" + m_name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The namespace stays in use through the thread itself, so the descriptor can be closed right
    // after.
    const bool entered = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    return entered;
}

std::string NmcNetNamespace::RunInside(const std::function<std::string()>& body, unsigned int milliseconds) const
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return "fork failed";
    }
    if (child == 0) {
        close(fds[0]);
        WriteAll(fds[1], Enter() ? body() : "cannot enter the namespace " + m_name);
        close(fds[1]);
        // Skips the exit handlers and static destructors copied from the parent, which belong to
        // the parent's state.
        _exit(0);
    }
    // As long as the parent held a write end of its own, read would never report the end of the
    // text.
    close(fds[1]);
    std::string text;
    bool finished = false;
    // The deadline is fixed once and the remaining time worked out on each round, so a child that
    // keeps sending small pieces cannot extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!finished) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd entry = {fds[0], POLLIN, 0};
        if (poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof(buffer));
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            finished = true;
    }
    close(fds[0]);
    if (!finished)
        kill(child, SIGKILL);
    int status = 0;
    // The child is reaped on both paths; after a timeout the kill comes first, so this wait ends.
    waitpid(child, &status, 0);
    if (!finished)
        return "the child in " + m_name + " took longer than " + std::to_string(milliseconds) + " ms";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child in " + m_name + " died: " + text;
    return text;
}
