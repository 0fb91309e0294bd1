#pragma once

// What a person sees, for the tests: pictures saved for a person to look at,
// and the pixels that tell a colour glyph from one drawn in the text colour.

#include <QString>
#include <QStringList>

class QImage;
class QWidget;

// With VELKORO_SCREENSHOT_DIR set, saves the widget as it is drawn now as
// <dir>/<name>.png; without it does nothing. False only when saving failed.
bool saveForLooking(QWidget* widget, const QString& name);
// The same for the whole screen the widget is on, popups and all.
bool saveScreenForLooking(QWidget* widget, const QString& name);

// Pixels of a clear colour: neither grey, black nor white.
int colouredPixels(const QImage& image);

// What sets a shown dialog's push buttons apart from the program's one look,
// one line per button: a stock icon; no frame or fill, so that it reads as
// a label; a confirming button of a button box not filled with the accent.
// Empty when every button looks right.
QStringList buttonLookProblems(QWidget* dialog);

// Why a shown window does not show text whole in a label of its own: no
// such label is shown, or the text is cut at the label's edges. Empty when
// it shows whole.
QString wholeTextProblem(QWidget* window, const QString& text);

// Fusion as desktops that put a stock icon on each dialog button have it,
// for the whole application.
void giveDialogButtonsStockIcons();
