/*
 * Builds Qt style sheets as strings and applies none of them; setting a sheet on a widget is left
 * to the caller. For the themed sheets, a theme name becomes a Palette, the helpers below put its
 * colours and some fixed ones into rule lines, and the public functions join those lines into a
 * sheet. No state is kept between calls, so after a theme change a sheet has to be asked for
 * again. Order inside a sheet matters: of two rules equally specific, Qt lets the later one win.
 */
#include "ThemeManager.h"

#include <QStringList>

namespace {

// The comparison is exact and case-sensitive, so "Dark" or an empty name counts as light. Every
// theme choice in this code goes through here, which keeps colours picked from the palette and
// those picked beside it on the same side.
bool isDark(const QString& theme)
{
    return theme == QLatin1String("dark");
}

// The sheets here put each rule on a line of its own.
QString ruleLine(const QString& selector, const QStringList& declarations)
{
    // The newline keeps joined rules apart, so parts can be added with + in any number: "QLabel"
    // with "color: #333333" gives "QLabel { color: #333333; }" and a line break.
    return ThemeManager::rule(selector, declarations) + QLatin1Char('\n');
}

// Shared by the cancel button and the delete button of the preferences, so both get the same red
// tint under the mouse. It is a tint to suit the theme's background, not a palette field.
QString cancelHoverColor(const QString& theme)
{
    return isDark(theme) ? QStringLiteral("#5F1E1E") : QStringLiteral("#FFE5E5");
}

// Unlike the light sheet, this one does give QTextBrowser a background, the panel colour. Selected
// menu and tree entries use a fixed grey instead of the accent, so a change of accent does not
// show in this sheet.
QString darkGlobalSheet(const ThemeManager::Palette& p)
{
    return ruleLine("QMainWindow", {"background-color: " + p.windowBg, "color: " + p.textColor})
        + ruleLine("QTextBrowser", {"background-color: " + p.panelBg, "color: " + p.textColor, "border: none"})
        + ruleLine("QListWidget", {"background-color: " + p.panelBg, "color: " + p.textColor})
        + ruleLine("QLineEdit", {"background-color: " + p.inputBg, "color: " + p.textColor,
                             "border: 1px solid " + p.inputBorder})
        + ruleLine("QMenuBar", {"background-color: " + p.windowBg, "color: " + p.textColor})
        + ruleLine("QMenuBar::item:selected", {"background-color: #505050"})
        + ruleLine("QMenu", {"background-color: " + p.windowBg, "color: " + p.textColor,
                         "border: 1px solid " + p.inputBorder})
        + ruleLine("QMenu::item:selected", {"background-color: #505050"})
        + ruleLine("QHeaderView::section", {"background-color: " + p.inputBg, "color: " + p.textColor,
                                        "padding: 4px", "border: 1px solid " + p.inputBorder})
        + ruleLine("QTreeWidget", {"background-color: " + p.panelBg, "color: " + p.textColor,
                               "alternate-background-color: #252525"})
        + ruleLine("QTreeWidget::item:hover", {"background-color: #3A3A3A"})
        + ruleLine("QTreeWidget::item:selected", {"background-color: #505050"})
        + ruleLine("QStatusBar", {"background-color: " + p.windowBg, "color: " + p.textColor})
        + ruleLine("QLabel#topicLabel", {"color: " + p.textColor});
}

// The chat browser gets no background here: the chat-background setting owns it.
QString lightGlobalSheet(const ThemeManager::Palette& p)
{
    // Lists, trees, menus and line edits are white by literal here, so a change to the light
    // panelBg or inputBg does not reach them. A focused line edit gets a border one pixel wider
    // and a padding one pixel smaller on each side: 1 + 6 and 2 + 5 both make 7 pixels vertically,
    // 1 + 12 and 2 + 11 both make 13 horizontally. Change one pair without the other and the field
    // jumps when it gains focus.
    return ruleLine("QMainWindow", {"background-color: " + p.windowBg, "color: " + p.textColor})
        + ruleLine("QTextBrowser", {"color: " + p.textColor, "border: none", "border-radius: 8px", "padding: 4px"})
        + ruleLine("QListWidget", {"background-color: #FFFFFF", "color: " + p.textColor, "border: none",
                               "border-radius: 8px", "padding: 4px"})
        + ruleLine("QLineEdit", {"background-color: #FFFFFF", "color: " + p.textColor,
                             "border: 1px solid #C6C6C8", "border-radius: 8px", "padding: 6px 12px",
                             "font-size: 13px"})
        + ruleLine("QLineEdit:focus", {"border: 2px solid " + p.accent, "padding: 5px 11px"})
        + ruleLine("QMenuBar", {"background-color: " + p.windowBg, "color: " + p.textColor,
                            "border-bottom: 1px solid " + p.inputBorder})
        + ruleLine("QMenuBar::item:selected", {"background-color: rgba(0,0,0,0.08)", "border-radius: 6px"})
        + ruleLine("QMenu", {"background-color: #FFFFFF", "color: " + p.textColor,
                         "border: 1px solid " + p.inputBorder, "border-radius: 8px", "padding: 4px"})
        + ruleLine("QMenu::item:selected", {"background-color: " + p.accent, "color: #FFFFFF", "border-radius: 4px"})
        + ruleLine("QHeaderView::section", {"background-color: " + p.windowBg, "color: " + p.textColor,
                                        "padding: 4px", "border: 1px solid " + p.inputBorder})
        + ruleLine("QTreeWidget", {"background-color: #FFFFFF", "color: " + p.textColor,
                               "alternate-background-color: #F9F9FB", "border-radius: 8px"})
        + ruleLine("QTreeWidget::item:hover", {"background-color: #E8F0FE"})
        + ruleLine("QTreeWidget::item:selected", {"background-color: " + p.accent, "color: #FFFFFF"})
        + ruleLine("QStatusBar", {"background-color: " + p.windowBg, "color: " + p.textColor,
                              "border-top: 1px solid " + p.inputBorder})
        + ruleLine("QLabel#topicLabel", {"color: " + p.textColor, "background: transparent"});
}

// Keyboard focus on the named dialog buttons: a ring in the text colour,
// which shows on the accent-filled button too; paddings shrunk by the wider
// border keep the button's size.
QString focusRules(const ThemeManager::Palette& p)
{
    // The connect button has no border and a padding of 10px 24px, so the ring takes two pixels
    // from each: 2 + 8 = 10 and 2 + 22 = 24. The cancel button already has a border of one pixel,
    // so its padding loses one: 1 + 10 = 2 + 9 and 1 + 24 = 2 + 23. These numbers depend on the
    // button rules in dialogStyleSheet and buttonStyleSheet and must change with them.
    return ruleLine("QPushButton#connectButton:focus", {"border: 2px solid " + p.textColor, "padding: 8px 22px"})
        + ruleLine("QPushButton#cancelButton:focus", {"border: 2px solid " + p.textColor, "padding: 9px 23px"});
}

// Used both inside the dialog sheet and alone by lineEditStyleSheet, so a field looks the same
// either way. Border and padding add up to 9 and 13 pixels with and without focus (1 + 8 = 2 + 7,
// 1 + 12 = 2 + 11).
QString lineEditRules(const ThemeManager::Palette& p)
{
    return ruleLine("QLineEdit", {"border: 1px solid " + p.inputBorder, "border-radius: 6px", "padding: 8px 12px",
                              "font-size: 14px", "background: " + p.inputBg, "color: " + p.textColor,
                              "selection-background-color: " + p.accent})
        + ruleLine("QLineEdit:focus", {"border: 2px solid " + p.accent, "padding: 7px 11px"});
}

// The preferences have line edit rules of their own, with less padding than lineEditRules and a
// minimum width. A selector with an object name is more specific than the bare type, so
// prefsSmallEdit gets 60px in place of the general 200px and still takes its border, colours and
// font from the QLineEdit rule. Equal minimum and maximum values fix a size, as the 28px height of
// combo and spin boxes. The object names must match those set on the widgets, or the rule silently
// has no effect.
QString prefsControlsPart(const QString& theme, const ThemeManager::Palette& p)
{
    return ruleLine("QDialog", {"background-color: #FFFFFF"})
        + ruleLine("QLabel", {"color: #333333", "font-size: 13px"})
        + ruleLine("QLineEdit", {"border: 1px solid " + p.inputBorder, "border-radius: 6px", "padding: 6px 12px",
                             "font-size: 13px", "background: " + p.inputBg, "color: #333333",
                             "selection-background-color: " + p.accent, "min-width: 200px"})
        + ruleLine("QLineEdit:focus", {"border: 2px solid " + p.accent, "padding: 5px 11px"})
        + ruleLine("QLineEdit#prefsSmallEdit", {"min-width: 60px", "max-width: 60px"})
        + ruleLine("QComboBox", {"min-height: 28px", "max-height: 28px"})
        + ruleLine("QComboBox#prefsWideCombo", {"min-width: 200px"})
        + ruleLine("QComboBox#prefsSmallCombo", {"min-width: 60px", "max-width: 60px"})
        + ruleLine("QSpinBox", {"min-height: 28px", "max-height: 28px"})
        + ruleLine("QSpinBox#prefsWideSpin", {"min-width: 200px", "max-width: 200px"})
        + ruleLine("QPushButton#prefsFontButton", {"border: 1px solid " + p.inputBorder, "border-radius: 6px",
                                               "padding: 6px 12px", "font-size: 13px", "background: " + p.inputBg,
                                               "color: #333333", "text-align: left", "min-width: 200px"})
        + ruleLine("QPushButton#prefsFontButton:hover",
               {isDark(theme) ? QStringLiteral("background: #3E3E3E") : QStringLiteral("background: #F0F0F0")});
}

// Outlined buttons that fill with a tint on hover. No palette is needed: the accent is the same in
// every theme, and the theme decides just the two hover tints.
QString prefsBackgroundButtonsPart(const QString& theme)
{
    // Binding a reference is enough, since the static member outlives the call.
    const QString& accent = ThemeManager::AccentColor;
    return ruleLine("QPushButton#prefsBgButton", {"background-color: transparent", "color: " + accent,
                                              "border: 1px solid " + accent, "border-radius: 6px",
                                              "padding: 6px 12px", "font-size: 12px", "font-weight: 500"})
        + ruleLine("QPushButton#prefsBgButton:hover",
               {isDark(theme) ? QStringLiteral("background-color: #1E3A5F")
                              : QStringLiteral("background-color: #E5F0FF")})
        + ruleLine("QPushButton#prefsDeleteButton", {"background-color: transparent", "color: #FF3B30",
                                                 "border: 1px solid #FF3B30", "border-radius: 6px",
                                                 "padding: 6px 12px", "font-size: 12px", "font-weight: 500"})
        + ruleLine("QPushButton#prefsDeleteButton:hover", {"background-color: " + cancelHoverColor(theme)});
}

// In the tab rule, "border-bottom: none" has to follow "border": the shorthand sets all four
// sides, and placed later it would bring the bottom edge back.
QString prefsDarkTabsPart(const ThemeManager::Palette& p)
{
    return ruleLine("QTabWidget::pane", {"background-color: " + p.windowBg, "border: 1px solid #444",
                                     "border-radius: 8px", "padding: 8px"})
        + ruleLine("QTabBar::tab", {"background-color: " + p.inputBg, "color: #CCCCCC", "padding: 6px 8px 6px 4px",
                                "border: 1px solid " + p.inputBorder, "border-bottom: none",
                                "border-top-left-radius: 4px", "border-top-right-radius: 4px", "min-width: 80px",
                                "max-width: none"})
        + ruleLine("QTabBar::tab:selected", {"background-color: #505050", "color: #FFFFFF", "font-weight: bold"})
        + ruleLine("QTabBar::tab:hover", {"background-color: #4A4A4A"});
}

// The hover grey is limited to tabs that are not selected, since it would otherwise cover the
// accent of the selected tab and leave its white text on light grey. The close button darkens
// under the mouse in general and lightens on a selected tab, where it lies on the accent.
QString prefsLightTabsPart(const ThemeManager::Palette& p)
{
    return ruleLine("QTabWidget::pane", {"background-color: #FFFFFF", "border: 1px solid " + p.inputBorder,
                                     "border-radius: 8px", "padding: 8px"})
        + ruleLine("QTabBar::tab", {"background-color: #F0F0F0", "color: #333333", "padding: 6px 8px 6px 4px",
                                "margin-right: 2px", "border: 1px solid #D1D1D6",
                                "border-bottom: 1px solid #D1D1D6", "border-top-left-radius: 6px",
                                "border-top-right-radius: 6px", "min-width: 80px", "max-width: none",
                                "font-size: 12px"})
        + ruleLine("QTabBar::tab:selected", {"background-color: " + p.accent, "color: #FFFFFF", "font-weight: 600",
                                         "border: 1px solid " + p.accent, "border-bottom: 1px solid " + p.accent,
                                         "border-top-left-radius: 6px", "border-top-right-radius: 6px"})
        + ruleLine("QTabBar::tab:hover:!selected", {"background-color: #E0E0E0", "color: #333333"})
        + ruleLine("QTabBar::tab:selected:hover", {"background-color: " + p.accent, "color: #FFFFFF"})
        + ruleLine("QTabBar::close-button", {"subcontrol-position: right", "subcontrol-origin: padding",
                                         "margin-right: 6px", "background: transparent", "border-radius: 2px",
                                         "padding: 2px", "width: 12px", "height: 12px"})
        + ruleLine("QTabBar::close-button:hover", {"background: rgba(0,0,0,0.1)"})
        + ruleLine("QTabBar::tab:selected QTabBar::close-button:hover", {"background: rgba(255,255,255,0.25)"});
}

} // namespace

// Accent, its hover shade and the destructive red are equal in both themes; the window, panel,
// text and input colours differ.
ThemeManager::Palette ThemeManager::palette(const QString& theme)
{
    if (isDark(theme)) {
        // The values fill Palette by position, in the order its fields are declared. As all of
        // them are QString, reordering the fields or swapping two values here still compiles and
        // just gives wrong colours.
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
    // Each of the two is a complete sheet, not an addition to a common base, so a rule meant for
    // both themes has to be written in both.
    return isDark(theme) ? darkGlobalSheet(p) : lightGlobalSheet(p);
}

// The sheet for dialogs with a connect and cancel button pair, line edits and a tool bar. Its
// button rules repeat those of buttonStyleSheet with colours from the palette, so the two need to
// be changed together to stay alike.
QString ThemeManager::dialogStyleSheet(const QString& theme)
{
    const Palette p = palette(theme);
    // The hover rules set just the background and the focus rules just border and padding, so a
    // button that is both focused and under the mouse shows both.
    return ruleLine("QDialog", {"background-color: " + p.windowBg})
        + ruleLine("QLabel", {"color: " + p.textColor, "font-size: 13px"})
        + lineEditRules(p)
        + ruleLine("QPushButton#connectButton", {"background-color: " + p.accent, "color: white", "border: none",
                                             "padding: 10px 24px", "border-radius: 6px", "font-size: 14px",
                                             "font-weight: 500"})
        + ruleLine("QPushButton#connectButton:hover", {"background-color: " + p.accentHover})
        + ruleLine("QPushButton#cancelButton", {"background-color: transparent", "color: " + p.destructiveColor,
                                            "border: 1px solid " + p.destructiveColor, "padding: 10px 24px",
                                            "border-radius: 6px", "font-size: 14px", "font-weight: 500"})
        + ruleLine("QPushButton#cancelButton:hover", {"background-color: " + cancelHoverColor(theme)})
        + focusRules(p)
        + ruleLine("QToolBar", {isDark(theme) ? QStringLiteral("background: #3E3E3E") : QStringLiteral("background: #F0F0F0"),
                            "border: none"});
}

QString ThemeManager::lineEditStyleSheet(const QString& theme)
{
    return lineEditRules(palette(theme));
}

// The theme affects the cancel button's hover tint and the focus ring; the other colours are fixed
// and equal to the palette's in both themes. The preferences and message box sheets start from or
// include these rules, so a change here shows there as well.
QString ThemeManager::buttonStyleSheet(const QString& theme)
{
    return ruleLine("QPushButton#connectButton", {"background-color: " + AccentColor, "color: white",
                                              "border: none", "padding: 10px 24px", "border-radius: 6px",
                                              "font-size: 14px", "font-weight: 500"})
        + ruleLine("QPushButton#connectButton:hover", {"background-color: #0062CC"})
        + ruleLine("QPushButton#cancelButton", {"background-color: transparent", "color: #FF3B30",
                                            "border: 1px solid #FF3B30", "padding: 10px 24px", "border-radius: 6px",
                                            "font-size: 14px", "font-weight: 500"})
        + ruleLine("QPushButton#cancelButton:hover", {"background-color: " + cancelHoverColor(theme)})
        + focusRules(palette(theme));
}

QString ThemeManager::preferencesDialogStyleSheet(const QString& theme)
{
    // The parts style different selectors, so their order does not matter now; a selector repeated
    // in a later part would override the earlier one. The tab part is the one chosen as a whole by
    // theme.
    const Palette p = palette(theme);
    return prefsControlsPart(theme, p) + buttonStyleSheet(theme) + prefsBackgroundButtonsPart(theme)
        + (isDark(theme) ? prefsDarkTabsPart(p) : prefsLightTabsPart(p));
}

QString ThemeManager::scrollBarStyleSheet(const QString& within)
{
    // With "QTextBrowser" the selectors begin "QTextBrowser QScrollBar", which matches scroll bars
    // at any depth inside one. It must be a single selector: in "A, B" the suffix would join B
    // alone, and A itself would take the rules.
    const QString bar = within.isEmpty() ? QStringLiteral("QScrollBar") : within + QStringLiteral(" QScrollBar");
    // One arg() call replaces every %1. In a comma-separated list each selector needs its own %1,
    // as the prefix does not carry over to the next one.
    return QStringLiteral(
               "%1:vertical { background: transparent; width: 8px; }"
               "%1:horizontal { background: transparent; height: 8px; }"
               // A long log would shrink the handle to a sliver nobody can grab.
               "%1::handle:vertical { background: rgba(128,128,128,0.5); border-radius: 4px; min-height: 24px; }"
               "%1::handle:horizontal { background: rgba(128,128,128,0.5); border-radius: 4px; min-width: 24px; }"
               "%1::add-line:vertical, %1::sub-line:vertical,"
               "%1::add-line:horizontal, %1::sub-line:horizontal { border: none; background: none; }")
        .arg(bar);
}

// Adds the secondary button to the connect and cancel pair. Its focus ring keeps the size as the
// cancel button's does, 1 + 10 = 2 + 9 and 1 + 24 = 2 + 23, but is written out here because
// focusRules covers the pair alone.
QString ThemeManager::messageBoxStyleSheet(const QString& theme)
{
    return buttonStyleSheet(theme)
        + ruleLine("QPushButton#secondaryButton", {"background-color: transparent", "color: " + AccentColor,
                                               "border: 1px solid " + AccentColor, "padding: 10px 24px",
                                               "border-radius: 6px", "font-size: 14px", "font-weight: 500"})
        + ruleLine("QPushButton#secondaryButton:hover",
                   {"background-color: " + (isDark(theme) ? QStringLiteral("#1E3A5F") : QStringLiteral("#E5F0FF"))})
        + ruleLine("QPushButton#secondaryButton:focus",
                   {"border: 2px solid " + palette(theme).textColor, "padding: 9px 23px"});
}

QString ThemeManager::rule(const QString& selector, const QStringList& declarations)
{
    // The separator goes between declarations and the closing text ends the last one, so they are
    // passed without a semicolon: "color: red" and "padding: 2px" give "{ color: red; padding:
    // 2px; }". Selector and values go in unchecked.
    return selector + QLatin1String(" { ") + declarations.join(QLatin1String("; ")) + QLatin1String("; }");
}
