// Framing and parsing throughput: a stream of typical server lines fed to
// the engine in reads of a fixed size. The cost per line must not depend on
// the read size (no work that grows with the receive buffer).
#include "IRCConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

// Builds one large stream in memory, then run() pushes it slice by slice through a new
// IRCConnection while a signal handler counts the messages. The class at the top gives the
// benchmark its way into receiveBytes(), so the bytes are handed over directly. main() keeps the
// fastest of five rounds for each of two read sizes and ends with exit code 1 as soon as a count
// differs from LineCount.
class IRCConnectionTestAccess
{
public:
    static void feed(IRCConnection& conn, const QByteArray& bytes) { conn.receiveBytes(bytes); }
};

namespace {

constexpr int LineCount = 1'000'000;

QByteArray typicalStream()
{
    QByteArray stream;
    stream.reserve(LineCount * 80);
    for (int i = 0; i < LineCount; ++i) {
        // 997 shares no factor with 4, so each suffix meets each of the four line kinds before the
        // pattern repeats after 3988 lines.
        const QByteArray n = QByteArray::number(i % 997);
        switch (i % 4) {
        case 0:
            stream += ":nick" + n + "!user@host" + n + ".example.net PRIVMSG #channel" + n
                + " :Hello there, this is a fairly typical line of chat text\r\n";
            break;
        case 1:
            stream += ":nick" + n + "!user@host" + n + ".example.net JOIN #channel" + n + "\r\n";
            break;
        case 2:
            stream += ":irc.example.net 353 me = #channel" + n
                + " :@op +voice nick1 nick2 nick3 nick4 nick5 nick6 nick7 nick8\r\n";
            break;
        default:
            stream += ":irc.example.net 322 me #channel" + n + " " + QByteArray::number(i % 500)
                + " :[+nt] A topic for the channel list\r\n";
            break;
        }
    }
    return stream;
}

struct Result
{
    double seconds = 0;
    qint64 lines = 0;
};

Result run(const QByteArray& stream, qsizetype readSize)
{
    IRCConnection conn;
    qint64 lines = 0;
    // Sender and receiver live in one thread, so the connection is direct: the counter rises
    // during the emit and no event loop has to run.
    QObject::connect(&conn, &IRCConnection::rawMessageReceived, &conn, [&lines] { ++lines; });
    QElapsedTimer timer;
    timer.start();
    // Slices are cut at fixed offsets, not at line ends, so a line may arrive in two reads. mid()
    // shortens the last slice, and its copying is part of the measured time.
    for (qsizetype at = 0; at < stream.size(); at += readSize)
        IRCConnectionTestAccess::feed(conn, stream.mid(at, readSize));
    return {timer.nsecsElapsed() / 1e9, lines};
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QByteArray stream = typicalStream();
    out << "stream: " << LineCount << " lines, " << stream.size() / (1024 * 1024) << " MiB\n";

    // Rounds alternate between the read sizes; the best round of each counts.
    const qsizetype readSizes[2] = {64 * 1024, 4 * 1024 * 1024};
    double best[2] = {1e9, 1e9};
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 2; ++i) {
            const Result r = run(stream, readSizes[i]);
            if (r.lines != LineCount) {
                out << "lost lines: " << r.lines << "\n";
                return 1;
            }
            best[i] = std::min(best[i], r.seconds);
        }
    }
    double perLine[2] = {};
    for (int i = 0; i < 2; ++i) {
        // Seconds to nanoseconds per line: a best round of 0.5 s over 1,000,000 lines gives 500.
        perLine[i] = best[i] / LineCount * 1e9;
        out << Qt::left << qSetFieldWidth(10) << (QString::number(readSizes[i] / 1024) + " KiB")
            << qSetFieldWidth(0) << " reads: " << qRound64(LineCount / best[i])
            << " lines/s, " << QString::number(perLine[i], 'f', 0) << " ns/line\n";
    }
    out << "cost per line, 4 MiB / 64 KiB reads: " << QString::number(perLine[1] / perLine[0], 'f', 2)
        << "\n";
    return 0;
}
