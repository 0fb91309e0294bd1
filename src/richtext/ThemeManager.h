#pragma once

#include <QString>
#include <QStringList>

// Turns a theme name into colours and style sheets. Only "dark" selects the
// dark variants; every other name (including "glass") yields the light ones.
class ThemeManager
{
public:
    struct Palette
    {
        QString windowBg;
        QString panelBg;
        QString textColor;
        QString accent;
        QString accentHover;
        QString inputBg;
        QString inputBorder;
        QString destructiveColor;
    };

    // The accent is the same in every theme, so sheets and drawings that do
    // not follow the theme take it from here.
    static inline const QString AccentColor = QStringLiteral("#007AFF");

    ThemeManager() = delete;

    static Palette palette(const QString& theme);
    static QString globalStyleSheet(const QString& theme);
    static QString dialogStyleSheet(const QString& theme);
    static QString lineEditStyleSheet(const QString& theme);
    static QString buttonStyleSheet(const QString& theme);
    static QString preferencesDialogStyleSheet(const QString& theme);
    // Thin scroll bars whose handle stands out on a transparent track, as
    // the chat views have them; only those inside a widget of the type
    // within, when one is named.
    static QString scrollBarStyleSheet(const QString& within = QString());
    // The button pair's rules, and an accent-outlined look for a message
    // box's other buttons ("secondaryButton", as Show Details...).
    static QString messageBoxStyleSheet(const QString& theme);

    // One rule, "selector { declaration; ...; }", for sheets built elsewhere.
    static QString rule(const QString& selector, const QStringList& declarations);
};
