// A big channel through the engine and the window: a NAMES reply of 10,000
// members for the current channel, then 5,000 JOINs, 5,000 PARTs and 2,000
// NICK changes, each its own server line. Prints the time of each phase.
//
//   scripts/test-env build/bench/bench_ui_membership [members]
//
// Goals on the project machine: the names reply under 0.3 s, the 12,000
// membership events under 2 s in all.

#include "BenchHome.h"
#include "BenchReport.h"
#include "BenchWindow.h"

#include <QApplication>
#include <QListWidget>
#include <QRandomGenerator>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int JoinCount = 5000;
constexpr int PartCount = 5000;
constexpr int NickCount = 2000;
constexpr int BurstTimeoutMs = 120000;
constexpr double NamesGoalSeconds = 0.3;
constexpr double EventsGoalSeconds = 2;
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

} // namespace

int main(int argc, char** argv)
{
    const BenchHome home;
    QApplication app(argc, argv);
    BenchHome::nameApplication();
    bool isCount = true;
    const int memberCount = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt(&isCount) : 10000;
    // Without members the partings below would have nobody to pick from.
    if (!isCount || memberCount < 1) {
        std::fprintf(stderr, "usage: %s [members, at least 1]\n", argv[0]);
        return 2;
    }

    BenchWindow w;
    if (!w.start("me", Channel.toLatin1()))
        return 1;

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
    // last line, then the deferred work of that turn is let run.
    auto phase = [&](const QByteArray& lines) {
        const std::optional<double> seconds = w.timeToPong(lines, BurstTimeoutMs);
        if (!seconds)
            std::exit(3);
        QCoreApplication::processEvents();
        return *seconds;
    };
    const double namesTime = phase(names);
    const double joinTime = phase(joinLines);
    const double partTime = phase(partLines);
    const double nickTime = phase(nickLines);
    const double eventsTime = joinTime + partTime + nickTime;

    // The channel is current: its list shows every member.
    const int finalCount = w.userList() ? w.userList()->count() : -1;
    BenchReport report;
    std::printf("names reply of %d members: %.3f s   goal < %.1f s: %s\n", memberCount, namesTime,
                NamesGoalSeconds, report.goal(namesTime < NamesGoalSeconds));
    std::printf("%d joins: %.3f s, %d parts: %.3f s, %d nick changes: %.3f s\n", JoinCount, joinTime,
                PartCount, partTime, NickCount, nickTime);
    std::printf("membership events in all: %.3f s   goal < %.0f s: %s\n", eventsTime, EventsGoalSeconds,
                report.goal(eventsTime < EventsGoalSeconds));
    std::printf("members at the end: %d (expected %lld)\n", finalCount, qlonglong(present.size() + 1));
    const int status = report.finish();
    return finalCount == present.size() + 1 ? status : 4;
}
