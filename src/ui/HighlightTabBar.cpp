#include "HighlightTabBar.h"

#include <QEvent>
#include <QPaintEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTimer>

HighlightTabBar::HighlightTabBar(QWidget* parent)
    : QTabBar(parent)
{
}

QColor HighlightTabBar::highlightColor() const
{
    return m_theme == QLatin1String("dark") ? QColor(QStringLiteral("#FFD700"))
                                            : QColor(QStringLiteral("#FFB800"));
}

bool HighlightTabBar::isHighlighted(int index) const
{
    return m_highlights.value(index).highlighted;
}

bool HighlightTabBar::blinkState(int index) const
{
    return m_highlights.value(index).blinkState;
}

void HighlightTabBar::highlightTab(int index)
{
    if (index < 0 || index >= count())
        return;
    HighlightInfo& info = m_highlights[index];
    if (info.highlighted)
        return;
    info.highlighted = true;
    info.blinkState = true;
    startBlinking(index);
    update();
}

void HighlightTabBar::unhighlightTab(int index)
{
    if (index < 0 || index >= count())
        return;
    auto it = m_highlights.find(index);
    if (it == m_highlights.end() || !it->highlighted)
        return;
    it->highlighted = false;
    stopBlinking(index);
    update();
}

void HighlightTabBar::setTheme(const QString& theme)
{
    m_theme = theme;
    update();
}

void HighlightTabBar::startBlinking(int index)
{
    stopBlinking(index);
    auto* timer = new QTimer(this);
    timer->setInterval(500);
    // The timer finds its tab when it fires: tabs to the left may close meanwhile.
    connect(timer, &QTimer::timeout, this, [this, timer] { onBlinkTimeout(timer); });
    m_highlights[index].timer = timer;
    timer->start();
}

void HighlightTabBar::stopBlinking(int index)
{
    auto it = m_highlights.find(index);
    if (it == m_highlights.end() || !it->timer)
        return;
    it->timer->stop();
    it->timer->deleteLater();
    it->timer = nullptr;
}

void HighlightTabBar::onBlinkTimeout(QTimer* timer)
{
    for (auto it = m_highlights.begin(); it != m_highlights.end(); ++it) {
        if (it->timer != timer)
            continue;
        if (it->highlighted) {
            it->blinkState = !it->blinkState;
            update(tabRect(it.key()));
        }
        return;
    }
}

void HighlightTabBar::tabInserted(int index)
{
    QTabBar::tabInserted(index);
    QMap<int, HighlightInfo> moved;
    for (auto it = m_highlights.cbegin(); it != m_highlights.cend(); ++it)
        moved.insert(it.key() >= index ? it.key() + 1 : it.key(), it.value());
    m_highlights = moved;
}

void HighlightTabBar::tabRemoved(int index)
{
    // The removed tab's highlight ends with it; those to its right move along.
    stopBlinking(index);
    QMap<int, HighlightInfo> moved;
    for (auto it = m_highlights.cbegin(); it != m_highlights.cend(); ++it) {
        if (it.key() < index)
            moved.insert(it.key(), it.value());
        else if (it.key() > index)
            moved.insert(it.key() - 1, it.value());
    }
    m_highlights = moved;
    QTabBar::tabRemoved(index);
}

void HighlightTabBar::changeEvent(QEvent* event)
{
    // The bar measures its tabs again on these; the sizes must be new by then.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        m_sizes.clear();
    QTabBar::changeEvent(event);
}

QSize HighlightTabBar::tabSizeHint(int index) const
{
    if (index < 0 || index >= count())
        return QTabBar::tabSizeHint(index);
    auto button = [this, index](ButtonPosition side) {
        const QWidget* widget = tabButton(index, side);
        return widget ? widget->size() : QSize();
    };
    SizeKey key{tabText(index), index == currentIndex(), button(LeftSide), button(RightSide)};
    const auto known = m_sizes.constFind(key);
    if (known != m_sizes.cend())
        return *known;
    // Titles of closed tabs would pile up for the life of the window.
    if (m_sizes.size() > 4 * count() + 16)
        m_sizes.clear();
    const QSize size = measureTab(index);
    m_sizes.insert(std::move(key), size);
    return size;
}

// A tab that is not current may start to blink, which draws its title bold:
// it keeps room for that, so the bar does not shift and the title is not cut.
// (The current tab is bold already and sized so by its style.)
QSize HighlightTabBar::measureTab(int index) const
{
    QSize size = QTabBar::tabSizeHint(index);
    if (index == currentIndex())
        return size;
    QFont bold = font();
    bold.setBold(true);
    const QString title = tabText(index).replace(QStringLiteral("&&"), QStringLiteral("&"));
    const int extra = QFontMetrics(bold).horizontalAdvance(title) - fontMetrics().horizontalAdvance(title);
    size.rwidth() += qMax(0, extra);
    return size;
}

void HighlightTabBar::paintEvent(QPaintEvent* event)
{
    const QColor highlight = highlightColor();
    QStylePainter painter(this);

    for (int i = 0; i < count(); ++i) {
        if (!event->region().intersects(tabRect(i)))
            continue;

        QStyleOptionTab option;
        initStyleOption(&option, i);

        const auto info = m_highlights.constFind(i);
        if (info == m_highlights.cend() || !info->highlighted) {
            painter.drawControl(QStyle::CE_TabBarTab, option);
            continue;
        }

        option.palette.setColor(QPalette::WindowText, info->blinkState ? highlight : QColor());
        const QString text = option.text;
        option.text.clear();
        painter.drawControl(QStyle::CE_TabBarTab, option);

        painter.save();
        QFont bold = painter.font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.setPen(info->blinkState ? highlight : option.palette.color(QPalette::WindowText));
        const QRect textRect = style()->subElementRect(QStyle::SE_TabBarTabText, &option, this);
        // The text is a tab text, "&&" for each "&" shown.
        painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextHideMnemonic, text);
        painter.restore();
    }
}
