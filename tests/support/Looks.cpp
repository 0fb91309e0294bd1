#include "Looks.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace {

QString pathFor(const QString& name)
{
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
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const QColor c = QColor::fromRgba(line[x]);
            if (c.alpha() > 128 && c.hsvSaturation() > 100 && c.value() > 100)
                ++count;
        }
    }
    return count;
}
