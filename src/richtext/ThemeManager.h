#pragma once

#include <QString>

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

    ThemeManager() = delete;

    static Palette palette(const QString& theme);
    static QString globalStyleSheet(const QString& theme);
    static QString dialogStyleSheet(const QString& theme);
    static QString lineEditStyleSheet(const QString& theme);
    static QString buttonStyleSheet(const QString& theme);
    static QString preferencesDialogStyleSheet(const QString& theme);
};
