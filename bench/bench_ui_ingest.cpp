// The whole window swallowing a server burst: a loopback server registers a
// fresh window (through its connect dialog), joins it to a channel whose tab
// is current, streams one burst and then "PING :done", and times the window's
// "PONG :done". Each burst runs at a tenth and at its whole size, so that the
// time per item shows whether the cost grows in proportion or faster; each
// run in a process of its own, the medians of several runs shown.
//
//   scripts/test-env build/bench/bench_ui_ingest [runs]
//
// Bursts: 100,000 channel messages (some with links, formatting codes and
// the user's nick); a 20,000-member names reply; a 100,000-channel list;
// and 100,000 membership events in a channel that starts with a third as
// many members: joins, parts and quits in equal shares and mixed order.
//
// Goal: a membership event of the whole burst costs at most 1.1 times one
// of the tenth.

#include "BenchChild.h"
#include "BenchReport.h"
#include "BenchWindow.h"
#include "MemoryProbe.h"

#include <QRandomGenerator>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

const QByteArray& Nick = BenchWindow::Nick;
const QByteArray& Channel = BenchWindow::Channel;
constexpr int BurstTimeoutMs = 600000;
constexpr int DefaultRuns = 3;
constexpr double MembershipGrowthGoal = 1.1;

// Count items in chunks, each item made into one or more lines by make(i),
// with a header before and a trailer after.
HostileServer::ChunkSource burstSource(int count, std::function<QByteArray(int)> make, QByteArray header = {},
                                       QByteArray trailer = {})
{
    auto next = std::make_shared<int>(0);
    auto done = std::make_shared<bool>(false);
    return [=]() {
        QByteArray chunk;
        if (*done)
            return chunk;
        if (*next == 0)
            chunk += header;
        while (*next < count && chunk.size() < 64 * 1024)
            chunk += make((*next)++);
        if (*next == count) {
            chunk += trailer;
            *done = true;
        }
        return chunk;
    };
}

// Every chunk of a source, so that a burst is made before the clock starts
// and the time is the window's alone.
QList<QByteArray> chunksOf(const HostileServer::ChunkSource& source)
{
    QList<QByteArray> chunks;
    for (QByteArray chunk = source(); !chunk.isEmpty(); chunk = source())
        chunks << chunk;
    return chunks;
}

QByteArray message(int i)
{
    QByteArray text;
    if (i % 10 == 0)
        text = "look at https://example.org/page/" + QByteArray::number(i) + " and www.example.com/x";
    else if (i % 7 == 0)
        text = "\x02" "bold\x02 \x03" "04,01red\x03 and \x1Funderlined\x1F text";
    else if (i % 13 == 0)
        text = Nick + ": are you there? " + QByteArray::number(i);
    else
        text = "just an ordinary line of chat, number " + QByteArray::number(i);
    return ":u" + QByteArray::number(i % 500) + "!user@example.org PRIVMSG " + Channel + " :" + text + "\r\n";
}

constexpr int NamesPerLine = 40;

// The names reply of members called prefix and a number, in lines of 40.
QByteArray namesLine(int lineIndex, int members, const QByteArray& prefix)
{
    static const char* const modes[] = {"", "", "", "+", "", "@", "", "%", "", ""};
    QByteArray out = ":irc.bench.test 353 " + Nick + " = " + Channel + " :";
    const int first = lineIndex * NamesPerLine;
    for (int i = first; i < qMin(first + NamesPerLine, members); ++i)
        out += (i == first ? "" : " ") + QByteArray(modes[i % 10]) + prefix + QByteArray::number(i);
    return out + "\r\n";
}

HostileServer::ChunkSource namesReply(int members, const QByteArray& prefix)
{
    const int lines = (members + NamesPerLine - 1) / NamesPerLine;
    return burstSource(lines, [=](int i) { return namesLine(i, members, prefix); }, {},
                       ":irc.bench.test 366 " + Nick + " " + Channel + " :End of /NAMES list.\r\n");
}

QByteArray listRow(int i)
{
    return ":irc.bench.test 322 " + Nick + " #chan" + QByteArray::number(i) + " "
        + QByteArray::number(i * 7919 % 5000) + " :Topic of channel " + QByteArray::number(i) + "\r\n";
}

// Membership in a big channel: count events, a third each joins of new
// people, parts and quits of people present, in random order. The channel
// starts with count / 3 members, so that it keeps about as many.
struct MembershipBurst
{
    explicit MembershipBurst(int count)
        : events(count)
    {
        for (int i = 0; i < count / 3; ++i) {
            // As the names reply gives them, without their mode characters.
            present.push_back("Member" + QByteArray::number(i));
        }
    }

    QByteArray next()
    {
        const int kind = present.empty() ? 0 : int(random.bounded(3));
        if (kind == 0) {
            // Mixed case, so that sorted places vary.
            const QByteArray nick = (joined % 2 ? "Guest" : "guest") + QByteArray::number(joined * 7919 % 1000003);
            ++joined;
            present.push_back(nick);
            return ":" + nick + "!~g@split.example.net JOIN " + Channel + "\r\n";
        }
        const size_t at = size_t(random.bounded(quint32(present.size())));
        const QByteArray nick = present[at];
        present[at] = present.back();
        present.pop_back();
        if (kind == 1)
            return ":" + nick + "!~u@host.example.net PART " + Channel + " :bye\r\n";
        return ":" + nick + "!~u@host.example.net QUIT :Ping timeout: 240 seconds\r\n";
    }

    int events;
    int joined = 0;
    std::vector<QByteArray> present;
    QRandomGenerator random{24};
};

struct Burst
{
    const char* name;
    const char* unit; // what an item is
    int items;        // at the whole size
    bool needsListTab; // the user asks for the channel list first
    // Sent before the clock starts.
    std::function<HostileServer::ChunkSource(int)> setUp;
    std::function<HostileServer::ChunkSource(int)> source;
};

const QList<Burst>& bursts()
{
    static const QList<Burst> all{
        {"messages", "message", 100000, false, nullptr,
         [](int n) { return burstSource(n, message); }},
        {"names", "member", 20000, false, nullptr,
         [](int n) { return namesReply(n, "Member"); }},
        {"list", "channel", 100000, true, nullptr,
         [](int n) {
             return burstSource(n, listRow, ":irc.bench.test 321 " + Nick + " Channel :Users  Name\r\n",
                                ":irc.bench.test 323 " + Nick + " :End of /LIST\r\n");
         }},
        {"membership", "event", 100000, false,
         [](int n) { return namesReply(n / 3, "Member"); },
         [](int n) {
             auto burst = std::make_shared<MembershipBurst>(n);
             return burstSource(n, [burst](int) { return burst->next(); });
         }},
    };
    return all;
}

const Burst* burstNamed(const QString& name)
{
    for (const Burst& burst : bursts()) {
        if (name == QLatin1String(burst.name))
            return &burst;
    }
    return nullptr;
}

// Figures: seconds to PONG, peak resident MiB above the window before the burst.
std::optional<QList<double>> measure(const QStringList& args)
{
    const Burst* burst = burstNamed(args.value(0));
    const int items = args.value(1).toInt();
    if (!burst || items <= 0)
        return std::nullopt;
    BenchWindow w;
    if (!w.start(Nick, Channel) || (burst->needsListTab && !w.requestChannelList()))
        return std::nullopt;
    if (burst->setUp) {
        w.server().stream(burst->setUp(items));
        if (!w.server().waitForStreamDone(BurstTimeoutMs) || !w.server().pingAnswered(BurstTimeoutMs))
            return std::nullopt;
    }
    const QList<QByteArray> chunks = chunksOf(burst->source(items));
    const qint64 baseKiB = MemoryProbe::residentKiB();
    MemoryProbe::resetPeak();
    const std::optional<double> seconds = w.timeToPong(HostileServer::streamOf(chunks), BurstTimeoutMs);
    if (!seconds)
        return std::nullopt;
    return QList<double>{*seconds, double(MemoryProbe::peakKiB() - baseKiB) / 1024.0};
}

QList<BenchChild::Measurement> measurements()
{
    QList<BenchChild::Measurement> out;
    for (const Burst& burst : bursts()) {
        for (const int items : {burst.items / 10, burst.items})
            out << BenchChild::Measurement{{QString::fromLatin1(burst.name), QString::number(items)},
                                           {QStringLiteral("seconds to PONG"), QStringLiteral("peak MiB")}};
    }
    return out;
}

// The medians of the runs, and the goals.
int summary(int runs)
{

    BenchReport report;
    std::printf("median of %d runs, first byte to PONG; peak resident memory above the window before\n", runs);
    std::printf("%-11s %8s %9s %12s %10s %9s\n", "burst", "items", "seconds", "us per item", "peak MiB",
                "growth");
    bool failed = false;
    for (const Burst& burst : bursts()) {
        double tenthPerItem = 0;
        for (const int items : {burst.items / 10, burst.items}) {
            const auto r = BenchChild::medians({QString::fromLatin1(burst.name), QString::number(items)}, runs,
                                               BurstTimeoutMs + 60000);
            if (!r) {
                std::printf("%-11s %8d  a run failed: no PONG :done in time\n", burst.name, items);
                failed = true;
                continue;
            }
            const double perItem = r->at(0) / items * 1e6;
            const bool whole = items == burst.items;
            char growth[48] = "";
            if (whole && tenthPerItem > 0) {
                const double ratio = perItem / tenthPerItem;
                if (QByteArray(burst.name) == "membership")
                    std::snprintf(growth, sizeof growth, "x%.2f per %s, goal <= %.1f: %s", ratio, burst.unit,
                                  MembershipGrowthGoal, report.goal(ratio <= MembershipGrowthGoal));
                else
                    std::snprintf(growth, sizeof growth, "x%.2f per %s", ratio, burst.unit);
            }
            if (!whole)
                tenthPerItem = perItem;
            std::printf("%-11s %8d %9.3f %12.2f %10.1f  %s\n", burst.name, items, r->at(0), perItem, r->at(1),
                        growth);
            std::fflush(stdout);
        }
    }
    return report.finish() || failed;
}

} // namespace

int main(int argc, char** argv)
{
    return BenchChild::exec(argc, argv, measurements(), measure, DefaultRuns, summary);
}
