/*
 * Carries a signal out of its handler as one byte holding the signal's number: the handler writes
 * it to a socket pair, the notifier wakes the event loop, and onSignalByte reads it and emits. The
 * descriptors and saved handlers are globals because a handler gets no object.
 */
#include "TerminationSignals.h"

#include <QSocketNotifier>
#include <QtDebug>

#include <array>
#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> HandledSignals{SIGTERM, SIGINT, SIGHUP};

// A signal handler may only write to a descriptor; the GUI thread reads the
// other end. Both ends stay open for the life of the process.
int signalPipe[2] = {-1, -1};
std::array<struct sigaction, HandledSignals.size()> previousActions{};

extern "C" void writeSignalByte(int signalNumber)
{
    // write may change errno, and the interrupted code may be about to check it.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    // A later instance reuses the pair.
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        qWarning() << "TerminationSignals: no socket pair, signals end the program at once";
        return;
    }
    notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TerminationSignals::onSignalByte);

    struct sigaction action = {};
    action.sa_handler = writeSignalByte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Handlers go in last, once the pair they write to exists.
    for (size_t i = 0; i < HandledSignals.size(); ++i)
        ::sigaction(HandledSignals[i], &action, &previousActions[i]);
}

TerminationSignals::~TerminationSignals()
{
    // Without a notifier no handler was installed, so there is none to restore.
    if (!notifier)
        return;
    for (size_t i = 0; i < HandledSignals.size(); ++i)
        ::sigaction(HandledSignals[i], &previousActions[i], nullptr);
}

void TerminationSignals::onSignalByte()
{
    unsigned char byte = 0;
    if (::read(signalPipe[0], &byte, 1) == 1)
        emit terminationRequested(byte);
}
