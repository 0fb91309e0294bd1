#pragma once

// What a person sees, for the tests: pictures saved for a person to look at,
// and the pixels that tell a colour glyph from one drawn in the text colour.

#include <QString>

class QImage;
class QWidget;

// With VELKORO_SCREENSHOT_DIR set, saves the widget as it is drawn now as
// <dir>/<name>.png; without it does nothing. False only when saving failed.
bool saveForLooking(QWidget* widget, const QString& name);
// The same for the whole screen the widget is on, popups and all.
bool saveScreenForLooking(QWidget* widget, const QString& name);

// Pixels of a clear colour: neither grey, black nor white.
int colouredPixels(const QImage& image);
