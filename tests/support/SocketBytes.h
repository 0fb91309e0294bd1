#pragma once

// How many bytes an engine has really moved through its socket, counted by
// the kernel: tests wait on these instead of pausing and hoping.
//
//   const qint64 before = SocketBytes::taken(conn);
//   server.sendRaw("NOTI");
//   QVERIFY(QTest::qWaitFor([&] { return SocketBytes::taken(conn) == before + 4; }));
//
// Both are -1 while the engine has no connected socket.

#include <QtGlobal>

class IRCConnection;

class SocketBytes
{
public:
    // Bytes the engine has read from its socket: what the kernel received,
    // less what still waits in the kernel and in the socket's buffer.
    static qint64 taken(const IRCConnection& engine);
    // Bytes the engine has handed its socket: what the peer acknowledged,
    // what the kernel still holds, and what the socket has yet to write.
    static qint64 given(const IRCConnection& engine);
};
