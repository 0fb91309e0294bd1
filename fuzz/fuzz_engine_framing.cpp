// Sends the input as a server's byte stream to a real engine over a loopback
// socket, cut into writes at places the input chooses, and checks the framing:
// exactly the non-empty lines no longer than the limit arrive, in order, each
// ended by LF or CR LF, without NULs, and decoded as UTF-8 on its own, and
// every line the engine sends back is one clean line.
//
// The first input byte picks the write size; the rest is the stream. Each run
// ends with a CR LF (completing any unterminated line) and a PING with a
// fresh token; the run is over when its PONG comes back.

#include "IRCConnection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int StepTimeoutMs = 5000;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_engine_framing: %s\n", what);
    std::abort();
}

template<typename Predicate>
void spinUntil(Predicate done, const char* what)
{
    const QDeadlineTimer deadline(StepTimeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            fail(what);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

struct Link
{
    QTcpServer server;
    IRCConnection conn;
    QTcpSocket* peer = nullptr;
    QByteArray fromClient;    // bytes the engine sent that no CR LF ended yet
    QStringList received;     // lines the engine reported since the last check
    quint64 round = 0;

    void open()
    {
        if (!server.isListening() && !server.listen(QHostAddress::LocalHost, 0))
            fail("cannot listen on loopback");
        conn.connectToServer(QStringLiteral("127.0.0.1"), server.serverPort(),
                             QStringLiteral("fuzz"), QStringLiteral("Fuzz"), false);
        spinUntil([this] { return server.hasPendingConnections() && conn.isConnected(); },
                  "engine did not connect");
        delete peer;
        peer = server.nextPendingConnection();
        peer->setParent(nullptr);
        peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        fromClient.clear();
        received.clear();
    }

    // Collects what the engine sent; true once a line equal to wanted came.
    bool readClientUntil(const QByteArray& wanted)
    {
        fromClient += peer->readAll();
        bool found = false;
        qsizetype end;
        while ((end = fromClient.indexOf("\r\n")) >= 0) {
            const QByteArray line = fromClient.left(end);
            fromClient.remove(0, end + 2);
            if (line.contains('\r') || line.contains('\n') || line.contains('\0'))
                fail("engine sent a line break or NUL inside a line");
            if (line == wanted)
                found = true;
        }
        return found;
    }
};

Link* session = nullptr;

QStringList expectedLines(const QByteArray& stream)
{
    QStringList lines;
    qsizetype start = 0;
    qsizetype lf;
    while ((lf = stream.indexOf('\n', start)) >= 0) {
        const qsizetype end = lf > start && stream.at(lf - 1) == '\r' ? lf - 1 : lf;
        // Longer lines are thrown away whole; NULs are dropped, and a line of
        // nothing else with them.
        if (end > start && end - start <= IRCConnection::MaxLineBytes) {
            QByteArray line = stream.mid(start, end - start);
            line.replace('\0', QByteArrayView());
            if (!line.isEmpty())
                lines.append(QString::fromUtf8(line));
        }
        start = lf + 1;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char name[] = "fuzz_engine_framing";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Link theLink;
    session = &theLink;
    QObject::connect(&session->conn, &IRCConnection::rawMessageReceived,
                     [](const QString& line) { session->received.append(line); });
    session->open();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (!session->conn.isConnected() || session->peer->state() != QAbstractSocket::ConnectedState)
        session->open();

    const qsizetype step = 1 + data[0];
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QByteArray token = "framing-" + QByteArray::number(++session->round);
    const QByteArray stream = body + "\r\nPING :" + token + "\r\n";

    session->received.clear();
    for (qsizetype pos = 0; pos < stream.size(); pos += step) {
        session->peer->write(stream.mid(pos, step));
        session->peer->flush();
        QCoreApplication::processEvents();
    }
    const QByteArray pong = "PONG :" + token;
    spinUntil([&pong] { return session->readClientUntil(pong); }, "no PONG for the closing PING");

    if (session->received != expectedLines(stream))
        fail("received lines differ from the lines sent");
    return 0;
}
