// A session bus of the test's own: a dbus-daemon started as a child that dies
// with this process, and stopped by its id when the object goes.
#pragma once

#include <sys/types.h>

#include <QByteArray>

namespace kavro::test {

class PrivateSessionBus {
public:
    // Starts the daemon and waits for its address; Address() is empty on failure.
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const QByteArray& Address() const { return address_; }

private:
    pid_t pid_ = -1;
    QByteArray address_;
};

}  // namespace kavro::test
