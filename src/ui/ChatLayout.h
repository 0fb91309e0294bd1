#pragma once

#include <QAbstractTextDocumentLayout>
#include <QList>
#include <QTextCharFormat>
#include <QTextLayout>

#include <deque>

class QTextBlock;

// Lays out a chat log's rows only when they are shown or measured.
//
// Qt's own document layout places every block as soon as it is added, so a
// busy channel pays for shaping and line-breaking rows nobody scrolls back
// to. This layout places rows the way Qt's would (block margins, first-line
// indent, the block's tab stops, wrapping at the page width) but lazily: a
// row not yet laid out counts as one line high until it is painted, hit or
// asked for its rectangle.
//
// Lines are what a laid-out row costs most, and a long log is mostly rows
// nobody looks at again: only the rows laid out last keep their lines (a
// few screens' worth); older ones keep their height alone and are laid out
// again when shown again.
class ChatLayout : public QAbstractTextDocumentLayout
{
    Q_OBJECT

public:
    explicit ChatLayout(QTextDocument* document);

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

    // The format of the character under a document point; invalid over no
    // character. Unlike formatAt(), which asks every row before the point
    // for its rectangle, this lays out only the row hit.
    QTextCharFormat charFormatAt(const QPointF& point) const;

    // Lays out the last rows until they fill `height`, so that scrolling to
    // the end lands on their real heights.
    void layoutLastRows(qreal height);

    // Lays out the rows above the one at document y until they fill height,
    // and returns how far that row moved down as they took their heights.
    qreal layoutRowsAbove(qreal y, qreal height);

    // How many rows are placed; the others count as one line high.
    int laidOutRows() const;
    // How many rows keep their lines.
    int linedRows() const { return int(m_lined.size()); }
    // Every row gives up its lines, keeping its height: for a view nobody
    // sees.
    void releaseLines();

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // A row is kept for the life of its tab: 16 bytes. Heights are whole
    // 64ths of a pixel, which a float holds exactly; the rows' margins come
    // from a few block formats, kept once.
    struct Row
    {
        qreal top = 0; // of the first line, in document coordinates
        float height = 0; // of the lines; valid when laidOut
        quint16 margins = 0; // index into m_margins
        bool laidOut = false; // the height is the row's own
        bool lined = false; // its layout holds its lines
    };
    struct Margins
    {
        qreal top = 0;
        qreal bottom = 0;
        friend bool operator==(const Margins&, const Margins&) = default;
    };

    qreal rowHeight(const Row& row) const { return row.laidOut ? row.height : m_lineEstimate; }
    qreal topMargin(const Row& row) const { return m_margins[row.margins].top; }
    qreal bottomMargin(const Row& row) const { return m_margins[row.margins].bottom; }
    quint16 marginsIndex(const Margins& margins);
    void resetRows(int first);
    // Lays the row out if it is not; true when its height changed.
    bool ensureLaidOut(const QTextBlock& block, int index);
    // Lets the row laid out longest ago give up its lines once too many
    // keep them.
    void keepLines(int index);
    void releaseLines(int index);
    qreal topOf(int index);
    int rowAt(qreal y);
    QTextLayout* placedLayout(const QTextBlock& block, int index);
    static QList<QTextLayout::FormatRange> selectionsIn(const QTextBlock& block,
                                                       const PaintContext& context);
    void scheduleSizeReport();
    void reportSize();

    QList<Row> m_rows;
    std::deque<int> m_lined; // rows keeping their lines, laid out first first
    QList<Margins> m_margins{Margins()};
    int m_topsValidUpTo = 0; // rows before this index have a valid top
    qreal m_lineEstimate = 0;
    bool m_estimateMeasured = false;
    qreal m_width = -1;
    QSizeF m_reportedSize;
    bool m_sizeReportPending = false;
};
