#include "ThemeManager.h"

#include <QStringList>

namespace {

bool isDark(const QString& theme)
{
    return theme == QLatin1String("dark");
}

// One style-sheet rule from a selector and its declarations, in order.
QString rule(const QString& selector, const QStringList& declarations)
{
    return selector + QLatin1String(" { ") + declarations.join(QLatin1String("; "))
        + QLatin1String("; }\n");
}

QString cancelHoverColor(const QString& theme)
{
    return isDark(theme) ? QStringLiteral("#5F1E1E") : QStringLiteral("#FFE5E5");
}

QString darkGlobalSheet(const ThemeManager::Palette& p)
{
    return rule("QMainWindow", {"background-color: " + p.windowBg, "color: " + p.textColor})
        + rule("QTextBrowser", {"background-color: " + p.panelBg, "color: " + p.textColor, "border: none"})
        + rule("QListWidget", {"background-color: " + p.panelBg, "color: " + p.textColor})
        + rule("QLineEdit", {"background-color: " + p.inputBg, "color: " + p.textColor,
                             "border: 1px solid " + p.inputBorder})
        + rule("QMenuBar", {"background-color: " + p.windowBg, "color: " + p.textColor})
        + rule("QMenuBar::item:selected", {"background-color: #505050"})
        + rule("QMenu", {"background-color: " + p.windowBg, "color: " + p.textColor,
                         "border: 1px solid " + p.inputBorder})
        + rule("QMenu::item:selected", {"background-color: #505050"})
        + rule("QHeaderView::section", {"background-color: " + p.inputBg, "color: " + p.textColor,
                                        "padding: 4px", "border: 1px solid " + p.inputBorder})
        + rule("QTreeWidget", {"background-color: " + p.panelBg, "color: " + p.textColor,
                               "alternate-background-color: #252525"})
        + rule("QTreeWidget::item:hover", {"background-color: #3A3A3A"})
        + rule("QTreeWidget::item:selected", {"background-color: #505050"})
        + rule("QStatusBar", {"background-color: " + p.windowBg, "color: " + p.textColor})
        + rule("QLabel#topicLabel", {"color: " + p.textColor});
}

// The chat browser gets no background here: the chat-background setting owns it.
QString lightGlobalSheet(const ThemeManager::Palette& p)
{
    return rule("QMainWindow", {"background-color: " + p.windowBg, "color: " + p.textColor})
        + rule("QTextBrowser", {"color: " + p.textColor, "border: none", "border-radius: 8px", "padding: 4px"})
        + rule("QListWidget", {"background-color: #FFFFFF", "color: " + p.textColor, "border: none",
                               "border-radius: 8px", "padding: 4px"})
        + rule("QLineEdit", {"background-color: #FFFFFF", "color: " + p.textColor,
                             "border: 1px solid #C6C6C8", "border-radius: 8px", "padding: 6px 12px",
                             "font-size: 13px"})
        + rule("QLineEdit:focus", {"border: 2px solid " + p.accent, "padding: 5px 11px"})
        + rule("QMenuBar", {"background-color: " + p.windowBg, "color: " + p.textColor,
                            "border-bottom: 1px solid " + p.inputBorder})
        + rule("QMenuBar::item:selected", {"background-color: rgba(0,0,0,0.08)", "border-radius: 6px"})
        + rule("QMenu", {"background-color: #FFFFFF", "color: " + p.textColor,
                         "border: 1px solid " + p.inputBorder, "border-radius: 8px", "padding: 4px"})
        + rule("QMenu::item:selected", {"background-color: " + p.accent, "color: #FFFFFF", "border-radius: 4px"})
        + rule("QHeaderView::section", {"background-color: " + p.windowBg, "color: " + p.textColor,
                                        "padding: 4px", "border: 1px solid " + p.inputBorder})
        + rule("QTreeWidget", {"background-color: #FFFFFF", "color: " + p.textColor,
                               "alternate-background-color: #F9F9FB", "border-radius: 8px"})
        + rule("QTreeWidget::item:hover", {"background-color: #E8F0FE"})
        + rule("QTreeWidget::item:selected", {"background-color: " + p.accent, "color: #FFFFFF"})
        + rule("QStatusBar", {"background-color: " + p.windowBg, "color: " + p.textColor,
                              "border-top: 1px solid " + p.inputBorder})
        + rule("QLabel#topicLabel", {"color: " + p.textColor, "background: transparent"});
}

QString lineEditRules(const ThemeManager::Palette& p)
{
    return rule("QLineEdit", {"border: 1px solid " + p.inputBorder, "border-radius: 6px", "padding: 8px 12px",
                              "font-size: 14px", "background: " + p.inputBg, "color: " + p.textColor,
                              "selection-background-color: " + p.accent})
        + rule("QLineEdit:focus", {"border: 2px solid " + p.accent, "padding: 7px 11px"});
}

QString prefsControlsPart(const QString& theme, const ThemeManager::Palette& p)
{
    return rule("QDialog", {"background-color: #FFFFFF"})
        + rule("QLabel", {"color: #333333", "font-size: 13px"})
        + rule("QLineEdit", {"border: 1px solid " + p.inputBorder, "border-radius: 6px", "padding: 6px 12px",
                             "font-size: 13px", "background: " + p.inputBg, "color: #333333",
                             "selection-background-color: " + p.accent, "min-width: 200px"})
        + rule("QLineEdit:focus", {"border: 2px solid " + p.accent, "padding: 5px 11px"})
        + rule("QLineEdit#prefsSmallEdit", {"min-width: 60px", "max-width: 60px"})
        + rule("QComboBox", {"min-height: 28px", "max-height: 28px"})
        + rule("QComboBox#prefsWideCombo", {"min-width: 200px"})
        + rule("QComboBox#prefsSmallCombo", {"min-width: 60px", "max-width: 60px"})
        + rule("QSpinBox", {"min-height: 28px", "max-height: 28px"})
        + rule("QSpinBox#prefsWideSpin", {"min-width: 200px", "max-width: 200px"})
        + rule("QPushButton#prefsFontButton", {"border: 1px solid " + p.inputBorder, "border-radius: 6px",
                                               "padding: 6px 12px", "font-size: 13px", "background: " + p.inputBg,
                                               "color: #333333", "text-align: left", "min-width: 200px"})
        + rule("QPushButton#prefsFontButton:hover",
               {isDark(theme) ? QStringLiteral("background: #3E3E3E") : QStringLiteral("background: #F0F0F0")});
}

QString prefsBackgroundButtonsPart(const QString& theme)
{
    const QString& accent = ThemeManager::AccentColor;
    return rule("QPushButton#prefsBgButton", {"background-color: transparent", "color: " + accent,
                                              "border: 1px solid " + accent, "border-radius: 6px",
                                              "padding: 6px 12px", "font-size: 12px", "font-weight: 500"})
        + rule("QPushButton#prefsBgButton:hover",
               {isDark(theme) ? QStringLiteral("background-color: #1E3A5F")
                              : QStringLiteral("background-color: #E5F0FF")})
        + rule("QPushButton#prefsDeleteButton", {"background-color: transparent", "color: #FF3B30",
                                                 "border: 1px solid #FF3B30", "border-radius: 6px",
                                                 "padding: 6px 12px", "font-size: 12px", "font-weight: 500"})
        + rule("QPushButton#prefsDeleteButton:hover", {"background-color: " + cancelHoverColor(theme)});
}

QString prefsDarkTabsPart(const ThemeManager::Palette& p)
{
    return rule("QTabWidget::pane", {"background-color: " + p.windowBg, "border: 1px solid #444",
                                     "border-radius: 8px", "padding: 8px"})
        + rule("QTabBar::tab", {"background-color: " + p.inputBg, "color: #CCCCCC", "padding: 6px 8px 6px 4px",
                                "border: 1px solid " + p.inputBorder, "border-bottom: none",
                                "border-top-left-radius: 4px", "border-top-right-radius: 4px", "min-width: 80px",
                                "max-width: none"})
        + rule("QTabBar::tab:selected", {"background-color: #505050", "color: #FFFFFF", "font-weight: bold"})
        + rule("QTabBar::tab:hover", {"background-color: #4A4A4A"});
}

QString prefsLightTabsPart(const ThemeManager::Palette& p)
{
    return rule("QTabWidget::pane", {"background-color: #FFFFFF", "border: 1px solid " + p.inputBorder,
                                     "border-radius: 8px", "padding: 8px"})
        + rule("QTabBar::tab", {"background-color: #F0F0F0", "color: #333333", "padding: 6px 8px 6px 4px",
                                "margin-right: 2px", "border: 1px solid #D1D1D6",
                                "border-bottom: 1px solid #D1D1D6", "border-top-left-radius: 6px",
                                "border-top-right-radius: 6px", "min-width: 80px", "max-width: none",
                                "font-size: 12px"})
        + rule("QTabBar::tab:selected", {"background-color: " + p.accent, "color: #FFFFFF", "font-weight: 600",
                                         "border: 1px solid " + p.accent, "border-bottom: 1px solid " + p.accent,
                                         "border-top-left-radius: 6px", "border-top-right-radius: 6px"})
        + rule("QTabBar::tab:hover:!selected", {"background-color: #E0E0E0", "color: #333333"})
        + rule("QTabBar::tab:selected:hover", {"background-color: " + p.accent, "color: #FFFFFF"})
        + rule("QTabBar::close-button", {"subcontrol-position: right", "subcontrol-origin: padding",
                                         "margin-right: 6px", "background: transparent", "border-radius: 2px",
                                         "padding: 2px", "width: 12px", "height: 12px"})
        + rule("QTabBar::close-button:hover", {"background: rgba(0,0,0,0.1)"})
        + rule("QTabBar::tab:selected QTabBar::close-button:hover", {"background: rgba(255,255,255,0.25)"});
}

} // namespace

ThemeManager::Palette ThemeManager::palette(const QString& theme)
{
    if (isDark(theme)) {
        return {QStringLiteral("#2E2E2E"), QStringLiteral("#1E1E1E"), QStringLiteral("#DDDDDD"),
                AccentColor, QStringLiteral("#0062CC"), QStringLiteral("#3E3E3E"),
                QStringLiteral("#555555"), QStringLiteral("#FF3B30")};
    }
    return {QStringLiteral("#F5F5F7"), QStringLiteral("#F0F0F0"), QStringLiteral("#333333"),
            AccentColor, QStringLiteral("#0062CC"), QStringLiteral("#FFFFFF"),
            QStringLiteral("#D1D1D6"), QStringLiteral("#FF3B30")};
}

QString ThemeManager::globalStyleSheet(const QString& theme)
{
    const Palette p = palette(theme);
    return isDark(theme) ? darkGlobalSheet(p) : lightGlobalSheet(p);
}

QString ThemeManager::dialogStyleSheet(const QString& theme)
{
    const Palette p = palette(theme);
    return rule("QDialog", {"background-color: " + p.windowBg})
        + rule("QLabel", {"color: " + p.textColor, "font-size: 13px"})
        + lineEditRules(p)
        + rule("QPushButton#connectButton", {"background-color: " + p.accent, "color: white", "border: none",
                                             "padding: 10px 24px", "border-radius: 6px", "font-size: 14px",
                                             "font-weight: 500"})
        + rule("QPushButton#connectButton:hover", {"background-color: " + p.accentHover})
        + rule("QPushButton#cancelButton", {"background-color: transparent", "color: " + p.destructiveColor,
                                            "border: 1px solid " + p.destructiveColor, "padding: 10px 24px",
                                            "border-radius: 6px", "font-size: 14px", "font-weight: 500"})
        + rule("QPushButton#cancelButton:hover", {"background-color: " + cancelHoverColor(theme)})
        + rule("QToolBar", {isDark(theme) ? QStringLiteral("background: #3E3E3E") : QStringLiteral("background: #F0F0F0"),
                            "border: none"});
}

QString ThemeManager::lineEditStyleSheet(const QString& theme)
{
    return lineEditRules(palette(theme));
}

QString ThemeManager::buttonStyleSheet(const QString& theme)
{
    return rule("QPushButton#connectButton", {"background-color: " + AccentColor, "color: white",
                                              "border: none", "padding: 10px 24px", "border-radius: 6px",
                                              "font-size: 14px", "font-weight: 500"})
        + rule("QPushButton#connectButton:hover", {"background-color: #0062CC"})
        + rule("QPushButton#cancelButton", {"background-color: transparent", "color: #FF3B30",
                                            "border: 1px solid #FF3B30", "padding: 10px 24px", "border-radius: 6px",
                                            "font-size: 14px", "font-weight: 500"})
        + rule("QPushButton#cancelButton:hover", {"background-color: " + cancelHoverColor(theme)});
}

QString ThemeManager::preferencesDialogStyleSheet(const QString& theme)
{
    const Palette p = palette(theme);
    return prefsControlsPart(theme, p) + buttonStyleSheet(theme) + prefsBackgroundButtonsPart(theme)
        + (isDark(theme) ? prefsDarkTabsPart(p) : prefsLightTabsPart(p));
}
