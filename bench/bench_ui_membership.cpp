// A big channel through the engine and the window: a NAMES reply of 10,000
// members for the current channel, then 5,000 JOINs, 5,000 PARTs and 2,000
// NICK changes, each its own server line. Prints the time of each phase.
//
//   build/bench/bench_ui_membership [members]
//
// Goals on the project machine: the names reply under 0.3 s, the 12,000
// membership events under 2 s in all.

#include "FakeIrcServer.h"
#include "MainWindowProbe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int JoinCount = 5000;
constexpr int PartCount = 5000;
constexpr int NickCount = 2000;
const QString Channel = QStringLiteral("#big");

QString memberName(int i)
{
    static const char* const modes[] = {"", "", "", "", "", "", "+", "@", "%", ""};
    return QString::fromLatin1(modes[i % 10]) + QStringLiteral("User%1x").arg(i * 7919 % 100003);
}

QByteArray line(const QString& text)
{
    return text.toUtf8() + "\r\n";
}

bool waitFor(QSignalSpy& spy, int count, int timeoutMs = 60000)
{
    return QTest::qWaitFor([&] { return spy.size() >= count; }, timeoutMs);
}

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("VelkoroBench"));
    QApplication::setApplicationName(QStringLiteral("VelkoroBench"));
    const int memberCount = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;

    FakeIrcServer server;
    if (!server.listen())
        return 1;
    MainWindow window;
    MainWindowProbe probe(window);
    window.show();
    if (!probe.connectVia(server.host(), server.port(), QStringLiteral("me")) || !server.waitForClient()
        || !server.acceptRegistration(QStringLiteral("me")))
        return 1;
    server.sendLine(QStringLiteral(":me!me@h JOIN ") + Channel);
    if (!QTest::qWaitFor([&] { return probe.currentTab() == Channel; }, 5000))
        return 1;
    server.sendLine(QStringLiteral(":srv 366 me %1 :End of /NAMES list.").arg(Channel));

    IRCConnection* conn = probe.connection();
    QSignalSpy namesDone(conn, &IRCConnection::namesListFinished);
    QSignalSpy joins(conn, &IRCConnection::joinReceived);
    QSignalSpy parts(conn, &IRCConnection::partReceived);
    QSignalSpy nicks(conn, &IRCConnection::nickChanged);
    waitFor(namesDone, 1, 5000);
    namesDone.clear();
    QCoreApplication::processEvents();

    // One names reply, split into lines of about 400 bytes as servers do.
    QStringList members;
    for (int i = 0; i < memberCount; ++i)
        members << memberName(i);
    QByteArray names;
    QString batch = QStringLiteral("@me");
    for (const QString& member : members) {
        batch += (batch.isEmpty() ? QString() : QStringLiteral(" ")) + member;
        if (batch.size() > 400) {
            names += line(QStringLiteral(":srv 353 me = %1 :%2").arg(Channel, batch));
            batch.clear();
        }
    }
    if (!batch.isEmpty())
        names += line(QStringLiteral(":srv 353 me = %1 :%2").arg(Channel, batch));
    names += line(QStringLiteral(":srv 366 me %1 :End of /NAMES list.").arg(Channel));

    QElapsedTimer timer;
    timer.start();
    server.sendRaw(names);
    if (!waitFor(namesDone, 1))
        return 2;
    QCoreApplication::processEvents();
    const double namesTime = seconds(timer);

    // The netsplit returns, then people leave and rename themselves.
    QRandomGenerator random(42);
    QStringList present;
    for (const QString& m : members)
        present << (m.front().isLetter() ? m : m.mid(1));
    QByteArray joinLines, partLines, nickLines;
    for (int i = 0; i < JoinCount; ++i) {
        const QString nick = QStringLiteral("Split%1").arg(i * 104729 % 1000003);
        present << nick;
        joinLines += line(QStringLiteral(":%1!u@split.example JOIN %2").arg(nick, Channel));
    }
    for (int i = 0; i < PartCount; ++i) {
        const QString nick = present.takeAt(random.bounded(qsizetype(present.size())));
        partLines += line(QStringLiteral(":%1!u@h PART %2 :bye").arg(nick, Channel));
    }
    for (int i = 0; i < NickCount; ++i) {
        const qsizetype at = random.bounded(qsizetype(present.size()));
        const QString renamed = QStringLiteral("Renamed%1").arg(i);
        nickLines += line(QStringLiteral(":%1!u@h NICK :%2").arg(present.at(at), renamed));
        present[at] = renamed;
    }

    // Each phase is sent whole and timed until the window has handled its
    // last line and the deferred work of that turn is done.
    auto phase = [&](const QByteArray& lines, QSignalSpy& spy, int count) {
        QElapsedTimer clock;
        clock.start();
        server.sendRaw(lines);
        if (!waitFor(spy, count))
            std::exit(3);
        QCoreApplication::processEvents();
        return seconds(clock);
    };
    const double joinTime = phase(joinLines, joins, JoinCount);
    const double partTime = phase(partLines, parts, PartCount);
    const double nickTime = phase(nickLines, nicks, NickCount);
    const double eventsTime = joinTime + partTime + nickTime;

    const qsizetype finalCount = probe.members(Channel).size();
    std::printf("names reply of %d members: %.3f s (goal < 0.3 s)\n", memberCount, namesTime);
    std::printf("%d joins: %.3f s, %d parts: %.3f s, %d nick changes: %.3f s\n", JoinCount, joinTime,
                PartCount, partTime, NickCount, nickTime);
    std::printf("membership events in all: %.3f s (goal < 2 s)\n", eventsTime);
    std::printf("members at the end: %lld (expected %lld), visible %lld\n", qlonglong(finalCount),
                qlonglong(present.size() + 1), qlonglong(probe.visibleUsers().size()));
    server.hangUp(*conn); // so the window need not wait on its QUIT
    return finalCount == present.size() + 1 ? 0 : 4;
}
