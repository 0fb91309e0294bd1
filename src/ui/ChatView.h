#pragma once

#include <QBasicTimer>
#include <QCursor>
#include <QElapsedTimer>
#include <QTextBrowser>

class ChatLayout;

// The chat view of a tab. Rows are text blocks laid out in columns by tab
// stops, each only once it is shown; the view draws the rule on the right
// edge of the nickname column that a table's cell border would give.
class ChatView : public QTextBrowser
{
    Q_OBJECT

public:
    explicit ChatView(QWidget* parent = nullptr);

    // x of the rule in document coordinates; negative: no rule.
    void setColumnRule(qreal x);
    qreal columnRule() const { return m_ruleX; }

    ChatLayout* chatLayout() const { return m_layout; }
    // Room for a row with a message of 30 average characters beside its
    // time and nickname, and for four rows: however small the window is
    // made, the chat stays readable.
    QSize minimumSizeHint() const override;
    // Shows the end of the log, its last rows at their real heights; in a
    // view of a background tab, once the tab is shown.
    void scrollToEnd();
    // New rows were written: the view follows them when it showed the end,
    // and stays where a reader scrolled back to. Rows arriving in a flood
    // are followed once a frame, not after every read from the server.
    enum class Follow { Now, OncePerFrame };
    void showNewRows(Follow pace);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // A hidden view's rows keep no lines.
    void hideEvent(QHideEvent* event) override;
    // Scrolling back keeps the rows in view still while the rows coming in
    // above them take their real heights.
    void scrollContentsBy(int dx, int dy) override;
    // Tool tips come from the character under the pointer.
    bool viewportEvent(QEvent* event) override;
    // The selection as written, without the rows' direction marks.
    QMimeData* createMimeDataFromSelection() const override;
    // Links under the pointer are found here rather than by QTextBrowser.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QPointF documentPoint(const QPointF& viewportPoint) const;
    QString linkAt(const QPointF& viewportPoint) const;
    void hoverLink(const QString& href);
    void activateLink(const QString& href);

    ChatLayout* m_layout;
    qreal m_ruleX = -1;
    QString m_hoveredLink;
    QString m_pressedLink;
    QCursor m_cursorOffLinks;
    bool m_takingUpGrowth = false;
    bool m_endWhenShown = false;
    // The view shows the end, as of the last move of its scroll value: a
    // range growing under it does not make a reader of the rows above.
    bool m_atEnd = true;
    qreal m_growthNotTakenUp = 0; // below one pixel, carried to the next step
    QElapsedTimer m_sinceEndShown;
    QBasicTimer m_followTimer; // shows the end of rows that came within a frame
};
