// Writes the input as a chat message into a table cell of a rich-text
// document, as the chat view does, and checks that the cell shows exactly
// the message's characters, that every anchor points at a web or mail
// address cut from the message, and that nothing else carries a link.

#include "RichText.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTextTable>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const QString& text)
{
    std::fprintf(stderr, "fuzz_richtext_chatlinks: %s\n  message: %s\n", what,
                 qPrintable(text.toHtmlEscaped()));
    std::abort();
}

// The characters the document keeps as block or line breaks, as
// QTextDocument::toPlainText() gives them back.
QString asPlainText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            continue;
        if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator
            || c == QChar::LineSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1))
            out += u'\n';
        else if (c == QChar::Nbsp)
            out += u' ';
        else
            out += c;
    }
    return out;
}

QString cellText(QTextTableCell cell)
{
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return c.selection().toPlainText();
}

void checkAnchors(QTextTableCell cell, const QString& text)
{
    for (auto frameIt = cell.begin(); !frameIt.atEnd(); ++frameIt) {
        const QTextBlock block = frameIt.currentBlock();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor())
                continue;
            const QString href = format.anchorHref();
            const QString address = href.startsWith(u"mailto:") ? href.mid(7) : href;
            if (!href.startsWith(u"http://") && !href.startsWith(u"https://")
                && !href.startsWith(u"mailto:"))
                fail("anchor to something other than a web or mail address", text);
            if (!text.contains(address))
                fail("anchor target not taken from the message", text);
            // Two equal links side by side share one format, so the document
            // keeps them as one fragment. A fragment holds its characters as
            // inserted (a no-break space stays one); only the plain text of
            // the whole document turns some into others.
            const QString& shown = address;
            if (!shown.contains(QString(fragment.text()).remove(shown))) {
                std::fprintf(stderr, "  anchor %s shows %s\n", qPrintable(href.toHtmlEscaped()),
                             qPrintable(fragment.text().toHtmlEscaped()));
                fail("anchor text differs from its target", text);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_richtext_chatlinks";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextTable* table = cursor.insertTable(2, 3);
    QTextCursor cell = table->cellAt(1, 2).firstCursorPosition();
    QTextCharFormat base;
    base.setForeground(QColor(136, 136, 136));
    insertMessageWithLinks(cell, text, base);

    if (cellText(table->cellAt(1, 2)) != asPlainText(text))
        fail("the cell does not show the message as sent", text);
    checkAnchors(table->cellAt(1, 2), text);
    // The neighbouring cells stay empty: a message cannot leave its cell.
    if (!cellText(table->cellAt(1, 1)).isEmpty() || !cellText(table->cellAt(0, 2)).isEmpty())
        fail("the message spilled into another cell", text);
    return 0;
}
