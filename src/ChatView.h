#pragma once

#include <QTextBrowser>

// The chat view of a tab. Rows are text blocks laid out in columns by tab
// stops; the view draws the rule on the right edge of the nickname column
// that a table's cell border would give.
class ChatView : public QTextBrowser
{
    Q_OBJECT

public:
    explicit ChatView(QWidget* parent = nullptr);

    // x of the rule in document coordinates; negative: no rule.
    void setColumnRule(qreal x);
    qreal columnRule() const { return m_ruleX; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_ruleX = -1;
};
