#include "SocketBytes.h"

#include "IRCConnection.h"

#include <QTcpSocket>

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>
#include <optional>

namespace {

// The engine's socket with the kernel's counters of its connection and the
// bytes of one of its queues (SIOCINQ: received, unread; SIOCOUTQ: sent,
// unacknowledged).
struct Counters
{
    const QTcpSocket* socket = nullptr;
    tcp_info info{};
    int queued = 0;
};

std::optional<Counters> counters(const IRCConnection& engine, unsigned long queue)
{
    Counters c;
    c.socket = engine.findChild<QTcpSocket*>();
    if (!c.socket || c.socket->socketDescriptor() < 0)
        return std::nullopt;
    const int fd = int(c.socket->socketDescriptor());
    socklen_t size = sizeof c.info;
    // Older kernels fill less; the byte counters are near the end.
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &c.info, &size) != 0
        || size < offsetof(tcp_info, tcpi_bytes_received) + sizeof c.info.tcpi_bytes_received
        || ::ioctl(fd, queue, &c.queued) != 0)
        return std::nullopt;
    return c;
}

} // namespace

qint64 SocketBytes::taken(const IRCConnection& engine)
{
    const auto c = counters(engine, SIOCINQ);
    return c ? qint64(c->info.tcpi_bytes_received) - c->queued - c->socket->bytesAvailable() : -1;
}

qint64 SocketBytes::given(const IRCConnection& engine)
{
    const auto c = counters(engine, SIOCOUTQ);
    return c ? qint64(c->info.tcpi_bytes_acked) + c->queued + c->socket->bytesToWrite() : -1;
}
