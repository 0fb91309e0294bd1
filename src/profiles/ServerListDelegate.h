#pragma once

#include <QColor>
#include <QString>
#include <QStyledItemDelegate>

// Put in front of a favourite server's row text; the list delegate paints it gold.
inline const QString FavMarker = QStringLiteral("\u2605 ");

// Paints the server list rows: a favourite's star in gold, the address in the
// row's text colour.
class ServerListDelegate : public QStyledItemDelegate
{
public:
    explicit ServerListDelegate(QObject* parent);
    ~ServerListDelegate() override = default;

    // The background of the row under the pointer; no palette role holds
    // it. Without one the row takes the palette's alternate base.
    void setHoverColor(const QColor& color);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    QColor m_hoverColor;
};
