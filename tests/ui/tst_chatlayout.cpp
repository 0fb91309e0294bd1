// The chat view's own layout: rows placed exactly where Qt's document layout
// places them, laid out only once shown, and links and positions found under
// the pointer as before.

#include "ChatLayout.h"
#include "ChatLog.h"
#include "ChatView.h"
#include "RichText.h"

#include <QDesktopServices>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include <memory>

namespace {

// Shows a real chat view, fills it with rows as the program would, and checks what its layout does
// with them. The tests get their view from shownView, which writes each row through writeRow into
// a ChatLog and flushes it before handing the view over. The geometry test then walks the view's
// document and a clone under Qt's layout side by side. The scrolling tests count how many rows
// have been laid out and where they sit in the view. The link tests turn text positions into
// viewport points and move or click the pointer there.
struct RowText
{
    QString nick;
    QString message;
};

// A row as the window writes one: its columns in one format, their look
// kept with the row.
void writeRow(ChatLog& log, const RowText& row)
{
    QTextCursor& cursor = log.appendRow(QStringLiteral("[12:34:56]\t"), QTextCharFormat());
    ChatLog::Look look;
    if (log.columns() > 2) {
        look.nickColumn = true;
        look.coloured = !row.nick.isEmpty();
        look.colour = nickColor(row.nick).rgb();
        cursor.insertText(row.nick + QStringLiteral("  \t"), QTextCharFormat());
    }
    log.setLook(look);
    insertMessageWithLinks(cursor, row.message, QTextCharFormat());
}

// Covers wrapping, an empty nickname, a link, characters outside the basic plane, a 300-character
// word with no place to break, and an empty message. The link tests find dave's row as block 4,
// though it is fourth in this list: block numbers start at zero and one block comes before the
// first row. A row added ahead of dave's would shift that number.
QList<RowText> sampleRows()
{
    const QString longText = QStringLiteral("a fairly long line of chat that has to wrap at least once "
                                            "in a window of ordinary width, and then wraps again");
    return {
        {QStringLiteral("alice"), QStringLiteral(" hello")},
        {QStringLiteral("bob_with_a_long"), QStringLiteral(" ") + longText + QStringLiteral(" ") + longText},
        {QString(), QStringLiteral(" * carol waves")},
        {QStringLiteral("dave"), QStringLiteral(" see https://example.org/a/long/path?with=query now")},
        {QStringLiteral("eve"), QStringLiteral(" emoji \U0001F600\U0001F389 in a row")},
        {QStringLiteral("mallory"), QStringLiteral(" ") + QString(300, QLatin1Char('x'))},
        {QStringLiteral("trent"), QString()},
    };
}

// Rows of one line each, numbered.
QList<RowText> numberedRows(int count)
{
    QList<RowText> rows;
    for (int i = 0; i < count; ++i)
        rows << RowText{QStringLiteral("alice"), QStringLiteral(" row %1").arg(i)};
    return rows;
}

// A view with its rows written and its edit closed.
std::unique_ptr<ChatView> shownView(int width, int columns, const QList<RowText>& rows,
                                    ChatLog** logOut = nullptr)
{
    auto view = std::make_unique<ChatView>();
    view->resize(width, 300);
    view->show();
    // QVERIFY returns without a value, so it cannot be used in a function that returns a pointer.
    // A null result carries the failure to the caller, and each test checks it first.
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    auto* log = new ChatLog(view.get(), columns);
    for (const RowText& row : rows)
        writeRow(*log, row);
    // The rows must be in the document before a test measures anything.
    log->flush();
    if (logOut)
        *logOut = log;
    return view;
}

// Takes the web addresses the program hands to the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // The handler is global to the program and calls the slot by its name, so open must stay a
    // slot with this spelling.
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    // The handler must go before this object does, or a later https address would be passed to a
    // destroyed receiver.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace

class TestChatLayout : public QObject
{
    Q_OBJECT

private slots:
    void sameGeometryAsQtLayout_data();
    void sameGeometryAsQtLayout();
    void onlyShownRowsAreLaidOut();
    void scrolledOutRowsKeepNoLines();
    void newRowLeavesTheRowsAboveLaidOut();
    void newWidthKeepsTheEndInView();
    void scrollingBackKeepsTheTextStill();
    void linksAndPositionsUnderThePointer();
    void linkUnderThePointerOpens();
};

void TestChatLayout::sameGeometryAsQtLayout_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("channel, narrow") << 360 << 3;
    QTest::newRow("channel, wide") << 900 << 3;
    QTest::newRow("server") << 360 << 2;
}

void TestChatLayout::sameGeometryAsQtLayout()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    // Rows of every kind, more than the layout walks between two kept tops.
    QList<RowText> rows;
    for (int i = 0; i < 30; ++i)
        rows << sampleRows();
    auto view = shownView(width, columns, rows);
    QVERIFY(view);
    QTextDocument* document = view->document();

    // The same rows under Qt's own document layout.
    std::unique_ptr<QTextDocument> reference(document->clone());
    // A clone starts with a block of its own; it takes the first row's format.
    QTextCursor(reference.get()).setBlockFormat(document->firstBlock().blockFormat());
    reference->setDefaultFont(document->defaultFont());
    reference->setDefaultTextOption(document->defaultTextOption());
    reference->setDocumentMargin(document->documentMargin());
    reference->documentLayout()->setPaintDevice(view->viewport());
    reference->setPageSize(document->pageSize());

    QAbstractTextDocumentLayout* ours = document->documentLayout();
    QAbstractTextDocumentLayout* theirs = reference->documentLayout();
    QVERIFY(qobject_cast<ChatLayout*>(ours));
    QCOMPARE(reference->blockCount(), document->blockCount());
    QTextBlock theirBlock = reference->firstBlock();
    for (QTextBlock block = document->firstBlock(); block.isValid();
         block = block.next(), theirBlock = theirBlock.next()) {
        const QRectF a = ours->blockBoundingRect(block);
        const QRectF b = theirs->blockBoundingRect(theirBlock);
        const auto text = [](const QRectF& r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        const QString where = QStringLiteral("row %1: %2 against %3")
                                  .arg(block.blockNumber())
                                  .arg(text(a), text(b));
        QVERIFY2(qAbs(a.top() - b.top()) < 0.01 && qAbs(a.left() - b.left()) < 0.01
                     && qAbs(a.height() - b.height()) < 0.01 && qAbs(a.width() - b.width()) < 0.01,
                 qPrintable(where));
        QCOMPARE(block.layout()->lineCount(), theirBlock.layout()->lineCount());
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const QTextLine line = block.layout()->lineAt(i);
            const QTextLine other = theirBlock.layout()->lineAt(i);
            QCOMPARE(line.textStart(), other.textStart());
            QCOMPARE(line.textLength(), other.textLength());
            QVERIFY2(qAbs(line.x() - other.x()) < 0.01 && qAbs(line.y() - other.y()) < 0.01,
                     qPrintable(where));
            QVERIFY2(qAbs(line.naturalTextWidth() - other.naturalTextWidth()) < 0.01, qPrintable(where));
        }
    }
    QCOMPARE(ours->documentSize().height(), theirs->documentSize().height());
}

void TestChatLayout::onlyShownRowsAreLaidOut()
{
    auto view = shownView(500, 3, numberedRows(3000));
    QVERIFY(view);
    auto* layout = view->chatLayout();
    QVERIFY(layout->laidOutRows() < 100);

    // The end is in view, at its real position.
    const QScrollBar* bar = view->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    const QRectF last = layout->blockBoundingRect(view->document()->lastBlock());
    QVERIFY(last.bottom() - bar->value() <= view->viewport()->height());
    QVERIFY(last.top() - bar->value() >= 0);

    // Scrolling to the top lays out only what comes into view.
    const int before = layout->laidOutRows();
    view->verticalScrollBar()->setValue(0);
    view->viewport()->repaint();
    QVERIFY(layout->laidOutRows() > before);
    QVERIFY(layout->laidOutRows() < 200);

    // Nor does the pointer: moving, pressing and releasing it over the view,
    // also once a new width has dropped every row's layout.
    const auto pointerOver = [&] {
        QWidget* viewport = view->viewport();
        const QPoint at(viewport->width() / 2, viewport->height() / 2);
        QTest::mouseMove(viewport, at);
        QTest::mouseMove(viewport, at + QPoint(5, 7));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    };
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    pointerOver();
    QVERIFY2(layout->laidOutRows() < 200, qPrintable(QString::number(layout->laidOutRows())));
    view->resize(420, 300);
    QCoreApplication::processEvents();
    pointerOver();
    QVERIFY2(layout->laidOutRows() < 100, qPrintable(QString::number(layout->laidOutRows())));
}

// Scrolling through a long log leaves only the rows shown last laid out,
// and a hidden view none; the blocks' own layouts, which stay as long as
// their blocks once made, are laid out only for the rows Qt's text control
// asks about. Rows laid out again look the same.
void TestChatLayout::scrolledOutRowsKeepNoLines()
{
    auto view = shownView(500, 3, numberedRows(3000));
    QVERIFY(view);
    auto* layout = view->chatLayout();
    QScrollBar* bar = view->verticalScrollBar();
    const QTextBlock last = view->document()->lastBlock();
    const QRectF lastBefore = layout->blockBoundingRect(last);
    for (int value = bar->maximum(); value > 0; value -= view->viewport()->height() / 2) {
        bar->setValue(value);
        view->viewport()->repaint();
    }
    QVERIFY(layout->laidOutRows() > 1000);
    QVERIFY2(layout->linedRows() <= 256, qPrintable(QString::number(layout->linedRows())));
    int lined = 0;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
        lined += block.layout()->lineCount() > 0 ? 1 : 0;
    QVERIFY2(lined < 10, qPrintable(QString::number(lined)));

    QCOMPARE(layout->blockBoundingRect(last), lastBefore);
    QCOMPARE(last.layout()->lineCount(), 1);

    view->hide();
    QCOMPARE(layout->linedRows(), 0);
}

// Laying a row out changes nothing in the document: a row written after
// the top of a long log was shown leaves the rows there laid out.
void TestChatLayout::newRowLeavesTheRowsAboveLaidOut()
{
    ChatLog* log = nullptr;
    auto view = shownView(500, 3, numberedRows(3000), &log);
    QVERIFY(view);
    auto* layout = view->chatLayout();
    view->verticalScrollBar()->setValue(0);
    view->viewport()->repaint();
    QCoreApplication::processEvents();
    const int laidOut = layout->laidOutRows();
    QVERIFY(laidOut > 10);

    writeRow(*log, RowText{QStringLiteral("bob"), QStringLiteral(" one more")});
    log->flush();
    QCoreApplication::processEvents();
    // The last row takes the new one's paragraph break, and is laid out anew.
    QVERIFY2(layout->laidOutRows() >= laidOut - 1,
             qPrintable(QStringLiteral("%1 of %2").arg(layout->laidOutRows()).arg(laidOut)));
}

void TestChatLayout::newWidthKeepsTheEndInView()
{
    QList<RowText> rows;
    for (int i = 0; i < 200; ++i)
        rows << RowText{QStringLiteral("alice"), QStringLiteral(" a row long enough to wrap when the view "
                                                                "is narrowed well below its width %1")
                                                     .arg(i)};
    auto view = shownView(900, 3, rows);
    QVERIFY(view);
    const QTextBlock last = view->document()->lastBlock();
    // Taken at the wide size, where the row needs fewer lines, to prove further down that the
    // narrow view really wrapped it again.
    const qreal wideHeight = view->chatLayout()->blockBoundingRect(last).height();

    view->resize(380, 300);
    QCoreApplication::processEvents();
    const QScrollBar* bar = view->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(view->chatLayout()->blockBoundingRect(last).height() > wideHeight);
    // The layout has to follow the viewport's width, which can be smaller than the 380 given to
    // the view.
    QCOMPARE(view->document()->documentLayout()->documentSize().width(), qreal(view->viewport()->width()));
}

void TestChatLayout::scrollingBackKeepsTheTextStill()
{
    // Rows of three to four lines, each counted as one until it is shown.
    QList<RowText> rows;
    for (int i = 0; i < 400; ++i)
        rows << RowText{QStringLiteral("alice"),
                        QStringLiteral(" row %1 is a long line of chat that wraps in the message column "
                                       "of a narrow view, and wraps again, and once more")
                            .arg(i)};
    auto view = shownView(420, 3, rows);
    QVERIFY(view);
    QScrollBar* bar = view->verticalScrollBar();
    QAbstractTextDocumentLayout* layout = view->document()->documentLayout();
    const QPoint reading(200, 150);
    const int step = bar->singleStep();
    QVERIFY(step > 0);

    // Step by step upwards, as the arrow of the scroll bar or a wheel does: the
    // row under a fixed point of the view moves down by exactly the step.
    for (int i = 0; i < 60; ++i) {
        // Lays out what is in view before measuring, so the starting position is a settled one.
        view->viewport()->repaint();
        const QTextBlock row = view->cursorForPosition(reading).block();
        // Rows above that grow when first shown push the text down, and the scroll value must grow
        // with them. With a step of 20, a row at 1000 under value 900 sits at 100. If 48 is gained
        // above it, the row is at 1048 and the value must be 900 - 20 + 48 = 928, which puts it at
        // 120: moved by the step and no more.
        const qreal before = layout->blockBoundingRect(row).top() - bar->value();
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        view->viewport()->repaint();
        QCoreApplication::processEvents();
        const qreal after = layout->blockBoundingRect(row).top() - bar->value();
        QVERIFY2(qAbs(after - before - step) < 0.01,
                 qPrintable(QStringLiteral("step %1, row %2 moved by %3")
                                .arg(i)
                                .arg(row.blockNumber())
                                .arg(after - before)));
    }
    QVERIFY(view->chatLayout()->laidOutRows() < 120);
}

// Works from text position to viewport point with cursorRect, then back again with anchorAt and
// cursorForPosition.
void TestChatLayout::linksAndPositionsUnderThePointer()
{
    auto view = shownView(700, 3, sampleRows());
    QVERIFY(view);
    // The view opens at its end; the link row has to be in view for its points to be usable.
    view->verticalScrollBar()->setValue(0);
    QTextDocument* document = view->document();
    QTextBlock linkRow = document->findBlockByNumber(4);
    QVERIFY(linkRow.text().contains(QStringLiteral("https://")));

    // The document point over the middle of the link and over the nickname.
    const int linkStart = linkRow.text().indexOf(QStringLiteral("https://"));
    QTextCursor at(document);
    at.setPosition(linkRow.position() + linkStart + 4);
    const QRect linkRect = view->cursorRect(at);
    at.setPosition(linkRow.position() + linkRow.text().indexOf(QStringLiteral("dave")) + 1);
    const QRect nickRect = view->cursorRect(at);
    QVERIFY(linkRect.isValid() && nickRect.isValid());

    // A cursor rectangle stands on the boundary between two characters; two pixels to the right
    // lands on the character itself.
    QCOMPARE(view->anchorAt(linkRect.center() + QPoint(2, 0)),
             QStringLiteral("https://example.org/a/long/path?with=query"));
    QCOMPARE(view->anchorAt(nickRect.center()), QString());
    // Beyond the end of a row is no link either.
    QCOMPARE(view->anchorAt(QPoint(view->viewport()->width() - 3, linkRect.center().y())), QString());

    const QTextCursor hit = view->cursorForPosition(nickRect.center());
    QCOMPARE(hit.block().blockNumber(), linkRow.blockNumber());
}

void TestChatLayout::linkUnderThePointerOpens()
{
    // Declared before the view so that it outlives it, and keeps the click from starting a real
    // browser.
    UrlCatcher catcher;
    auto view = shownView(700, 3, sampleRows());
    QVERIFY(view);
    view->setReadOnly(true); // as the window sets its chat views up
    view->setOpenExternalLinks(true);
    view->verticalScrollBar()->setValue(0);
    QTextDocument* document = view->document();
    const QTextBlock linkRow = document->findBlockByNumber(4);
    QTextCursor at(document);
    at.setPosition(linkRow.position() + linkRow.text().indexOf(QStringLiteral("https://")) + 4);
    const QPoint overLink = view->cursorRect(at).center() + QPoint(2, 0);
    at.setPosition(linkRow.position() + linkRow.text().indexOf(QStringLiteral("now")) + 1);
    const QPoint pastLink = view->cursorRect(at).center() + QPoint(2, 0);

    QWidget* viewport = view->viewport();
    // Read before the pointer reaches the link, so that leaving the link can be checked against
    // it.
    const Qt::CursorShape plain = viewport->cursor().shape();
    QSignalSpy highlighted(view.get(), &QTextBrowser::highlighted);
    const QUrl target(QStringLiteral("https://example.org/a/long/path?with=query"));

    QTest::mouseMove(viewport, overLink);
    QCOMPARE(viewport->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(highlighted.size(), 1);
    QCOMPARE(highlighted.last().at(0).toUrl(), target);

    QTest::mouseClick(viewport, Qt::LeftButton, {}, overLink);
    QCOMPARE(catcher.opened, QList<QUrl>{target});

    QTest::mouseMove(viewport, pastLink);
    QCOMPARE(viewport->cursor().shape(), plain);
    // Leaving the link is announced too, with an empty address.
    QCOMPARE(highlighted.last().at(0).toUrl(), QUrl());

    // A click off the link opens nothing; neither does a drag that selects.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pastLink);
    // The press is on the link but the release is not, and text was selected between them. The
    // count of opened addresses must stay at the one from the earlier click.
    QTest::mousePress(viewport, Qt::LeftButton, {}, overLink);
    QTest::mouseMove(viewport, pastLink);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, pastLink);
    QVERIFY(view->textCursor().hasSelection());
    QCOMPARE(catcher.opened.size(), 1);
}

// The classes with Q_OBJECT are declared in this source file, so their moc output has to be
// included at its end.
QTEST_MAIN(TestChatLayout)
#include "tst_chatlayout.moc"
