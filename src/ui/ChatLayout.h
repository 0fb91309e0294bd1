#pragma once

#include <QAbstractTextDocumentLayout>
#include <QList>
#include <QTextCharFormat>
#include <QTextLayout>

#include <memory>
#include <unordered_map>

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
// A laid-out row costs far more than its text, and a long log is mostly
// rows nobody looks at again: the rows are laid out in layouts of this
// layout's own, not their blocks', and only the rows laid out last keep one
// (a few screens' worth); older ones keep their height alone and are laid
// out again when shown again. A block's own layout, which lives as long as
// the block once made, is made only for the few rows Qt's text control
// asks about: where its cursor and selection are.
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
    // The block's rectangle; the block's own layout gets its lines too, for
    // Qt's text control, which reads them.
    QRectF blockBoundingRect(const QTextBlock& block) const override;
    // The rectangle of block's row, as blockBoundingRect gives it, without
    // laying the block's own layout out.
    QRectF rowRect(const QTextBlock& block);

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
    // A row is kept for the life of its tab: 8 bytes. Heights are whole
    // 64ths of a pixel, which a float holds exactly; the rows' margins come
    // from a few block formats, kept once. A row's top follows from the
    // heights above it, kept for every 64th row (m_tops).
    struct Row
    {
        float height = 0; // of the lines; valid when laidOut
        quint16 margins = 0; // index into m_margins
        bool laidOut = false; // the height is the row's own
        bool lined = false; // it has a layout in m_layouts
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
    // Lays block's row out in layout; returns the height of its lines.
    qreal layOut(QTextLayout* layout, const QTextBlock& block) const;
    std::unique_ptr<QTextLayout> rowLayout(const QTextBlock& block) const;
    // Lets the row laid out longest ago give up its layout once too many
    // keep one.
    void keepLines(int index, std::unique_ptr<QTextLayout> layout);
    void releaseLines(int index);
    // The same for the lines of the blocks' own layouts.
    void keepBlockLines(int index);
    void releaseBlockLines(int index);
    // The top of a row's first line, in document coordinates.
    qreal topOf(int index);
    // Rows from index on have lost their tops.
    void invalidateTops(int index);
    // The top of row `to`, walking down from row `from` at top.
    qreal walkTops(int from, qreal top, int to) const;
    int rowAt(qreal y);
    QTextLayout* placedLayout(const QTextBlock& block, int index);
    static QList<QTextLayout::FormatRange> selectionsIn(const QTextBlock& block,
                                                       const PaintContext& context);
    void scheduleSizeReport();
    void reportSize();

    QList<Row> m_rows;
    QList<int> m_lined; // rows keeping a layout, laid out first first
    std::unordered_map<int, std::unique_ptr<QTextLayout>> m_layouts; // by row
    QList<int> m_blockLined; // rows whose block's own layout has lines
    QList<Margins> m_margins{Margins()};
    int m_topsValidUpTo = 0; // rows before this index have a valid top
    QList<qreal> m_tops; // the top of row i * RowsPerTop, while valid
    int m_walkedRow = -1; // the row whose top was asked last, while valid
    qreal m_walkedTop = 0;
    qreal m_lineEstimate = 0;
    bool m_estimateMeasured = false;
    qreal m_width = -1;
    QSizeF m_reportedSize;
    bool m_sizeReportPending = false;
};
