/*
 * Starts a dbus-daemon child and reads the bus address it prints through a pipe. The constructor
 * blocks until that address arrives, and the destructor stops the daemon and reaps it. The pid and
 * address start empty and stay that way if a step fails, so callers check Address().
 */
#include "session_bus.h"

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kavro::test {

PrivateSessionBus::PrivateSessionBus() {
    int pipe_ends[2];
    // O_CLOEXEC keeps both ends out of the exec'd daemon; the child clears it on the write end
    // alone.
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        std::perror("pipe2");
        return;
    }
    // Prepared before the fork: the child only calls what is safe after one.
    char print_address[32];
    std::snprintf(print_address, sizeof print_address, "--print-address=%d", pipe_ends[1]);
    const pid_t parent = ::getpid();

    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come, so the child
        // quits.
        if (::getppid() != parent) {
            ::_exit(127);
        }
        ::fcntl(pipe_ends[1], F_SETFD, 0);
        ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", print_address,
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    if (pid_ < 0) {
        std::perror("fork");
        ::close(pipe_ends[0]);
        return;
    }

    // The daemon writes its address and a newline once it listens.
    QByteArray line;
    pollfd readable{pipe_ends[0], POLLIN, 0};
    // Stops at a newline, at EOF, or after ten seconds with nothing readable.
    while (!line.endsWith('\n') && ::poll(&readable, 1, 10000) > 0) {
        char buffer[256];
        const ssize_t n = ::read(pipe_ends[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        line.append(buffer, n);
    }
    ::close(pipe_ends[0]);
    if (line.endsWith('\n')) {
        address_ = line.trimmed();
    } else {
        std::fprintf(stderr, "dbus-daemon gave no address\n");
    }
}

PrivateSessionBus::~PrivateSessionBus() {
    // pid_ stays -1 when pipe2 or fork failed, so no daemon is signalled.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

}  // namespace kavro::test
