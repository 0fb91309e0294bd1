/*
 * Renders widgets and checks how they look, by pixel or by label geometry. The two saving
 * functions write a picture only when the environment names a directory, and count as successful
 * otherwise. The two problem functions describe what is wrong in text, so an empty result means
 * that nothing was found.
 */
#include "Looks.h"

#include <QAbstractButton>
#include <QColor>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QImage>
#include <QApplication>
#include <QPixmap>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QWidget>

namespace {

QString pathFor(const QString& name)
{
    // With the variable set to /tmp/shots, the name "main" gives /tmp/shots/main.png. The
    // directory must exist, as saving does not create it.
    const QString dir = qEnvironmentVariable("VELKORO_SCREENSHOT_DIR");
    return dir.isEmpty() ? QString() : QStringLiteral("%1/%2.png").arg(dir, name);
}

} // namespace

bool saveForLooking(QWidget* widget, const QString& name)
{
    const QString path = pathFor(name);
    return path.isEmpty() || widget->grab().save(path);
}

bool saveScreenForLooking(QWidget* widget, const QString& name)
{
    const QString path = pathFor(name);
    return path.isEmpty() || widget->screen()->grabWindow(0).save(path);
}

int colouredPixels(const QImage& image)
{
    // In this format each row is an array of QRgb with plain, not premultiplied, colours, which
    // the cast below relies on whatever format came in.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const QColor c = QColor::fromRgba(line[x]);
            // Grey and white fail on saturation (0) and dark shades on value: pure red (255, 0, 0)
            // counts, while (90, 0, 0) is fully saturated but has a value of only 90.
            if (c.alpha() > 128 && c.hsvSaturation() > 100 && c.value() > 100)
                ++count;
        }
    }
    return count;
}

namespace {

bool differs(const QColor& a, const QColor& b)
{
    // The sum over the channels counts: greys 200 and 214 differ (3 x 14 = 42), 200 and 213 do not
    // (39).
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) > 40;
}

// Most of the middle third of a row of the button differs from the ground
// beside the button: a frame's edge or a fill.
bool edgeShows(const QImage& image, const QRect& button, int y, const QColor& ground)
{
    int shown = 0;
    int total = 0;
    // The middle third keeps clear of rounded corners. A button 90 pixels wide at x = 0 is tested
    // from 30 to 58, so 15 of the 29 pixels must differ.
    for (int x = button.left() + button.width() / 3; x < button.right() - button.width() / 3; ++x, ++total)
        shown += differs(image.pixelColor(x, y), ground) ? 1 : 0;
    // A button too narrow to give a pixel counts as showing no edge.
    return total > 0 && shown * 2 > total;
}

} // namespace

// Hidden buttons are passed over; a shown one can add up to three lines, one for each check.
QStringList buttonLookProblems(QWidget* dialog)
{
    QStringList problems;
    const QImage image = dialog->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (!button->isVisible())
            continue;
        const QString name = QLatin1Char('"') + button->text() + QLatin1Char('"');
        if (!button->icon().isNull())
            problems << name + QStringLiteral(" has an icon");
        // The image is in device pixels, the widgets in logical ones: at ratio 2 a button at (10,
        // 20) of 80 x 24 becomes (20, 40) of 160 x 48.
        const QRect rect(button->mapTo(dialog, QPoint(0, 0)) * ratio, button->size() * ratio);
        // The ground is sampled 3 logical pixels left of the button, or at the image's edge when
        // there is no such room.
        const QPoint beside(qMax(0, rect.left() - int(3 * ratio)), rect.center().y());
        const QColor ground = image.pixelColor(beside);
        // Either of the two outermost rows will do, so a frame drawn one pixel further in still
        // counts; the bottom is judged alike.
        const bool top = edgeShows(image, rect, rect.top(), ground) || edgeShows(image, rect, rect.top() + 1, ground);
        const bool bottom = edgeShows(image, rect, rect.bottom(), ground)
            || edgeShows(image, rect, rect.bottom() - 1, ground);
        if (!top || !bottom)
            problems << name + QStringLiteral(" has no frame");
        // Null unless the button sits directly in a button box; such a button is not checked for
        // the accent.
        const auto* box = qobject_cast<QDialogButtonBox*>(button->parentWidget());
        const bool confirming = box
            && (box->buttonRole(button) == QDialogButtonBox::AcceptRole
                || box->buttonRole(button) == QDialogButtonBox::YesRole);
        const QColor fill = image.pixelColor(rect.left() + int(4 * ratio), rect.center().y());
        // Either of two blues passes, each with the tolerance of differs.
        if (confirming && differs(fill, QColor(0x00, 0x7A, 0xFF)) && differs(fill, QColor(0x00, 0x62, 0xCC)))
            problems << name + QStringLiteral(" is not filled with the accent");
    }
    return problems;
}

// The first visible label with exactly this text decides; later ones are not looked at.
QString wholeTextProblem(QWidget* window, const QString& text)
{
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text() != text)
            continue;
        const QRect inWindow(label->mapTo(window, QPoint(0, 0)), label->size());
        if (!window->rect().contains(inWindow))
            return QStringLiteral("the label reaches out of the window");
        const QFontMetrics metrics = label->fontMetrics();
        // Wrapped text is cut when the label is too low for its width, unwrapped text when it is
        // too narrow: 120 pixels of text in 100 of contents is reported.
        if (label->wordWrap()) {
            if (label->height() < label->heightForWidth(label->width()))
                return QStringLiteral("%1 px high for %2 px of lines").arg(label->height()).arg(label->heightForWidth(label->width()));
        } else if (label->contentsRect().width() < metrics.horizontalAdvance(text)) {
            return QStringLiteral("%1 px wide for %2 px of text")
                .arg(label->contentsRect().width())
                .arg(metrics.horizontalAdvance(text));
        }
        return QString();
    }
    return QStringLiteral("no label shows \"%1\"").arg(text);
}

namespace {

class StockIconButtonsStyle : public QProxyStyle
{
public:
    StockIconButtonsStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // Only this hint is overridden; the rest stays Fusion's.
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void giveDialogButtonsStockIcons()
{
    // QApplication takes ownership of the style.
    QApplication::setStyle(new StockIconButtonsStyle);
}
