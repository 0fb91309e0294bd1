// Topic rendering and chat-link insertion throughput: prints microseconds per
// call for ircToHtml + linkifyHtml over 100,000 topics and for
// insertMessageWithLinks over 100,000 messages.
#include "RichText.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>

namespace {

// Generates all texts up front from a seeded random generator, then times two separate passes over
// them. Topics contain formatting codes and go through the HTML functions; messages are plain and
// go into a QTextDocument through a cursor. Generating the texts is outside both measurements.
constexpr int kCount = 100000;
constexpr int kLength = 300;

// Words, addresses and formatting codes, mixed until the text is long enough.
QString makeText(QRandomGenerator& random, bool withCodes)
{
    static const QStringList pieces = {
        QStringLiteral("welcome"), QStringLiteral("to"), QStringLiteral("the"), QStringLiteral("channel"),
        QStringLiteral("rules:"), QStringLiteral("https://example.org/wiki/Rules?lang=en&v=2"),
        QStringLiteral("http://irc.example.net"), QStringLiteral("ops@example.com"), QStringLiteral("<be nice>"),
        QStringLiteral("\"quoted\""), QStringLiteral("2026"), QStringLiteral("release"), QStringLiteral("notes"),
    };
    // The colour literals are split because a hex escape takes every hex digit after it: "\x034"
    // would be one character, not the code followed by 4.
    static const QStringList codes = {
        QStringLiteral("\x02"), QStringLiteral("\x1D"), QStringLiteral("\x1F"), QStringLiteral("\x03" "4"),
        QStringLiteral("\x03" "12,8"), QStringLiteral("\x03"),
    };
    QString text;
    // Enough for the longest overshoot: at 299 characters a 5-character code, the 42-character
    // link and a space make 347, below 364.
    text.reserve(kLength + 64);
    while (text.size() < kLength) {
        // Without codes the second test is not evaluated and draws no random number, so messages
        // are not simply the topics with their codes removed.
        if (withCodes && random.bounded(4) == 0)
            text += codes.at(random.bounded(int(codes.size())));
        text += pieces.at(random.bounded(int(pieces.size())));
        text += QLatin1Char(' ');
    }
    // Makes each text exactly kLength long; the cut may fall inside a word or a link.
    text.truncate(kLength);
    return text;
}

QStringList makeTexts(bool withCodes)
{
    QRandomGenerator random(20261219);
    QStringList texts;
    texts.reserve(kCount);
    for (int i = 0; i < kCount; ++i)
        texts << makeText(random, withCodes);
    return texts;
}

void benchTopics()
{
    const QStringList topics = makeTexts(true);
    // Adding up the output sizes and printing the sum keeps the results in use.
    qsizetype sink = 0;
    QElapsedTimer timer;
    timer.start();
    for (const QString& topic : topics)
        sink += linkifyHtml(ircToHtml(topic)).size();
    const double us = double(timer.nsecsElapsed()) / 1000.0 / kCount;
    std::printf("ircToHtml + linkifyHtml: %d topics of %d chars, %.2f us per topic (output %lld chars)\n", kCount,
                kLength, us, static_cast<long long>(sink));
}

void benchMessages()
{
    const QStringList messages = makeTexts(false);
    QTextCharFormat base;
    base.setForeground(QColor(0x33, 0x33, 0x33));
    QElapsedTimer timer;
    qint64 nsecs = 0;
    // A fresh document every thousand messages keeps the measure about the
    // insertion, not about one ever-growing document.
    for (int first = 0; first < kCount; first += 1000) {
        QTextDocument doc;
        QTextCursor cursor(&doc);
        // Started after the document exists and read before it is destroyed, so neither is
        // counted.
        timer.start();
        // Needs kCount to be a multiple of 1000, otherwise the last batch would index past the
        // list.
        for (int i = first; i < first + 1000; ++i) {
            insertMessageWithLinks(cursor, messages.at(i), base);
            cursor.insertBlock();
        }
        nsecs += timer.nsecsElapsed();
    }
    std::printf("insertMessageWithLinks: %d messages of %d chars, %.2f us per message\n", kCount, kLength,
                double(nsecs) / 1000.0 / kCount);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchTopics();
    benchMessages();
    return 0;
}
