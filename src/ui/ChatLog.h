#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <array>
#include <optional>

class ChatView;

// The rows of one chat view: a text block per row, the columns set apart by
// tab characters at fixed tab stops (time 85 px, nickname 120 px right-aligned,
// message the rest, its wrapped lines kept in the message column).
//
// Rows that arrive within one turn of the event loop go into one document
// edit, so the layout hears of them and the view scrolls once per turn
// rather than once per row.
class ChatLog : public QObject
{
    Q_OBJECT

public:
    static constexpr int TimeWidth = 85;
    static constexpr int NickWidth = 120;
    static constexpr int CellPadding = 2;
    static constexpr QChar ColumnSeparator = u'\t';
    // The time column, and the text of service rows and of the own rows
    // while away.
    static inline const QColor Grey = QColor(136, 136, 136);

    // Rows read left to right; a column's text that may run right to left
    // is set apart between these marks, first strong character deciding.
    static constexpr QChar IsolateStart = u'\u2068'; // first strong isolate
    static constexpr QChar IsolateEnd = u'\u2069'; // pop directional isolate

    enum Column { TimeColumn, NickColumn };

    // Whether text holds a right-to-left character or a mark that changes
    // the direction of what follows it: such text needs isolating.
    static bool needsIsolating(QStringView text);

    // The view takes ownership. columns: 2 (time, message) or 3.
    ChatLog(ChatView* view, int columns);
    ~ChatLog() override;

    int columns() const { return m_columns; }
    int rowCount() const { return m_rows; }

    // Starts a new row at the end of the document with the text of its
    // first column (which ends in the column separator) and returns the
    // log's cursor after it. Write the rest of the row through the cursor;
    // it stays at the end. messageIndent moves the first line's message
    // column right, as a leading space in the message would.
    QTextCursor& appendRow(const QString& firstColumn, const QTextCharFormat& format, qreal messageIndent = 0);

    // How the columns of a row look. The look is kept
    // with the row's block, not as format runs in its text: a row whose
    // columns share one run costs the document a third less. The row's
    // layout gives the columns their look.
    struct Look
    {
        bool nickColumn = false; // the row has one
        bool coloured = false; // the nickname in colour
        QRgb colour = 0;
        bool away = false; // the own nickname while away
        bool greyMessage = false; // a service row, or the own while away; links keep their colour
    };
    // Gives the row appendRow started its look.
    void setLook(const Look& look);
    // The formats the look of block's row gives its columns, for its layout;
    // none for a block without a look.
    static QList<QTextLayout::FormatRange> columnFormats(const QTextBlock& block);
    // The format a character of block's row shows with: its own, and its
    // column's look over it.
    static QTextCharFormat shownFormat(const QTextBlock& block, int positionInBlock);
    // The rows selection holds, with their looks as formats of the text: for
    // what is copied out of the view.
    static QTextDocumentFragment selectionWithLooks(const QTextCursor& selection);
    // The format of a nickname column with the look.
    static QTextCharFormat nickFormat(const Look& look);
    // Its weight and italics, as the column is measured: made once.
    static const QTextCharFormat& nickMeasure(const Look& look);

    // Copies the rows of other, with their formats, after this log's rows.
    void appendRowsOf(ChatLog& other);

    // Closes this turn's edit now, and the view follows its rows at once
    // (the event loop closes it otherwise, and the view follows at its pace).
    void flush();

    // text as its column shows it in the view's font with format's weight
    // and italics, trailing written after it: whole where it fits, else cut
    // short with an ellipsis. A column never pushes the next one out of place.
    QString fitted(Column column, const QString& text, const QTextCharFormat& format,
                   QStringView trailing = {});

private:
    static int lookState(const Look& look);
    static std::optional<Look> lookOf(const QTextBlock& block);

    // Rows repeat their nicknames; each that may not fit is measured once
    // (upright and italic apart: the own nickname turns italic while away).
    // Most texts are short and plain: the advances of the ASCII characters,
    // measured once, show that they fit without shaping them.
    using AsciiAdvances = std::array<qreal, 128>;
    struct FitCache
    {
        QFont viewFont;
        int weight = -1;
        QString trailing;
        qreal trailingAdvance = 0;
        const AsciiAdvances* ascii = nullptr; // shared by every log with the font
        QHash<QString, QString> shown;
    };
    static const AsciiAdvances& asciiAdvances(const QFont& font, const QFontMetricsF& metrics);
    // Whether text surely fits width by the advances of its characters.
    static bool surelyFits(const FitCache& cache, const QString& text, qreal width);

    QTextBlockFormat rowFormat(qreal messageIndent = 0) const;
    void openEdit();
    bool closeEdit();
    void endTurn();

    ChatView* m_view;
    int m_columns;
    int m_rows = 0;
    QTextBlockFormat m_rowFormat;
    QTextCursor m_cursor;
    bool m_editOpen = false;
    // A new row takes the last row's format: after an indented row (or
    // rows copied from another log) the next one is given its own.
    bool m_lastFormatDiffers = false;
    FitCache m_fitCaches[2][2]; // by column, then italic
};
