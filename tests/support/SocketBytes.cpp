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

const QTcpSocket* connectedSocket(const IRCConnection& engine)
{
    const auto* socket = engine.findChild<QTcpSocket*>();
    return socket && socket->socketDescriptor() >= 0 ? socket : nullptr;
}

std::optional<tcp_info> tcpInfo(int fd)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    // Older kernels fill less; the byte counters are near the end.
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0
        || size < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return std::nullopt;
    return info;
}

std::optional<int> queued(int fd, unsigned long request)
{
    int bytes = 0;
    if (::ioctl(fd, request, &bytes) != 0)
        return std::nullopt;
    return bytes;
}

} // namespace

qint64 SocketBytes::taken(const IRCConnection& engine)
{
    const QTcpSocket* socket = connectedSocket(engine);
    if (!socket)
        return -1;
    const int fd = int(socket->socketDescriptor());
    const auto info = tcpInfo(fd);
    const auto unread = queued(fd, SIOCINQ);
    if (!info || !unread)
        return -1;
    return qint64(info->tcpi_bytes_received) - *unread - socket->bytesAvailable();
}

qint64 SocketBytes::given(const IRCConnection& engine)
{
    const QTcpSocket* socket = connectedSocket(engine);
    if (!socket)
        return -1;
    const int fd = int(socket->socketDescriptor());
    const auto info = tcpInfo(fd);
    const auto unacknowledged = queued(fd, SIOCOUTQ);
    if (!info || !unacknowledged)
        return -1;
    return qint64(info->tcpi_bytes_acked) + *unacknowledged + socket->bytesToWrite();
}
