/*
 * Draws each row of the server list by hand instead of leaving it to the style. paint() picks the
 * background and text colour from the row's state, fills the row, then writes the label, splitting
 * off a leading FavMarker so that the star can have its own colour. The marker is part of the
 * row's display text, so model and delegate must use the same constant.
 */
#include "ServerListDelegate.h"

#include <QFontMetrics>
#include <QPainter>

ServerListDelegate::ServerListDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void ServerListDelegate::setHoverColor(const QColor& color)
{
    m_hoverColor = color;
}

void ServerListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    // The view shares one painter among its rows, so font and pen are put back at the end.
    painter->save();
    const QPalette::ColorGroup group =
        option.state.testFlag(QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    QColor text = option.palette.color(group, QPalette::Text);
    QColor background = option.palette.color(group, QPalette::Base);
    // The order sets the priority: selection beats hover, and hover beats the alternating stripe.
    if (option.state.testFlag(QStyle::State_Selected)) {
        text = option.palette.color(group, QPalette::HighlightedText);
        background = option.palette.color(group, QPalette::Highlight);
    } else if (option.state.testFlag(QStyle::State_MouseOver)) {
        background = m_hoverColor.isValid() ? m_hoverColor : option.palette.color(group, QPalette::AlternateBase);
    } else if (option.features.testFlag(QStyleOptionViewItem::Alternate)) {
        background = option.palette.color(group, QPalette::AlternateBase);
    }
    painter->fillRect(option.rect, background);

    const QString label = index.data(Qt::DisplayRole).toString();
    QRect textRect = option.rect.adjusted(4, 0, -4, 0);
    painter->setFont(option.font);
    if (label.startsWith(FavMarker)) {
        const QString star = label.left(FavMarker.size());
        // The advance includes the marker's trailing space, so the address starts where it would
        // if both were drawn as one string.
        const int starWidth = QFontMetrics(option.font).horizontalAdvance(star);
        painter->setPen(QColor(QStringLiteral("#FFD700")));
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, star);
        textRect.setLeft(textRect.left() + starWidth);
        painter->setPen(text);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, label.mid(FavMarker.size()));
    } else {
        painter->setPen(text);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, label);
    }
    painter->restore();
}
