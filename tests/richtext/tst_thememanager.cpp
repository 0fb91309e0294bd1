/*
 * Checks the colours and style sheets that ThemeManager returns for a theme name, as text and on
 * real widgets. A table of named functions lets one test body run over several sheets, and a small
 * parser turns sheet text into rules that can be looked up by selector and property. The slots
 * ending in _data fill rows that Qt Test hands one at a time to the slot of the same name, where
 * QFETCH reads the columns back. The tests share only constant data, so they don't depend on each
 * other's order.
 */
#include "ThemeManager.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace {

using SheetFunction = std::function<QString(const QString&)>;

// The map is built on the first call and returned by reference, so cbegin() and cend() from two
// separate calls belong to the same container. QMap iterates in key order, which makes the row
// order button, dialog, global, lineEdit, preferences whatever the order below. The keys also
// serve as the sheetName column of sheetValues_data().
const QMap<QString, SheetFunction>& sheetFunctions()
{
    static const QMap<QString, SheetFunction> functions = {
        {"global", &ThemeManager::globalStyleSheet},
        {"dialog", &ThemeManager::dialogStyleSheet},
        {"lineEdit", &ThemeManager::lineEditStyleSheet},
        {"button", &ThemeManager::buttonStyleSheet},
        {"preferences", &ThemeManager::preferencesDialogStyleSheet},
    };
    return functions;
}

// One selector with its block. A group such as "A, B" stays a single selector text and is not
// split at the comma. Within a block, a property that is repeated keeps its last value, and the
// order of declarations is lost.
struct Rule
{
    QString selector;
    QMap<QString, QString> declarations;
};

// Splits a sheet into its rules; enough for the flat sheets the themes produce.
QList<Rule> parseRules(const QString& sheet)
{
    // Group 1 is the text before an opening brace, group 2 the text up to the closing one: "QLabel
    // { color: #333333; }" gives "QLabel " and " color: #333333; ", both trimmed later. Neither
    // group may contain a brace, so nested blocks don't fit, and a comment ahead of a rule would
    // end up in its selector.
    static const QRegularExpression rulePattern(QStringLiteral("([^{}]+)\\{([^{}]*)\\}"));
    QList<Rule> rules;
    for (auto it = rulePattern.globalMatch(sheet); it.hasNext();) {
        const auto m = it.next();
        Rule rule{m.captured(1).trimmed(), {}};
        for (const QString& declaration : m.captured(2).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // Only the first colon separates name and value, so "background: url(:/a.png)" keeps
            // "url(:/a.png)" whole. Pieces without a colon, such as the white space after the last
            // semicolon, give -1 and are dropped, as is a piece with an empty name.
            const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
            if (colon > 0)
                rule.declarations.insert(declaration.left(colon).trimmed(), declaration.mid(colon + 1).trimmed());
        }
        rules.append(rule);
    }
    return rules;
}

// One entry per rule in sheet order, with duplicates kept, so an index in the result is the rule's
// position in the sheet.
QStringList selectors(const QString& sheet)
{
    QStringList out;
    for (const Rule& rule : parseRules(sheet))
        out << rule.selector;
    return out;
}

// The value of a property in the first rule with that selector.
QString valueOf(const QString& sheet, const QString& selector, const QString& property)
{
    // The selector must match as exact text, and the first match decides even if a later rule
    // repeats the selector with more properties. The two marker texts differ so that a failed
    // comparison shows whether the rule or just the property was absent.
    for (const Rule& rule : parseRules(sheet))
        if (rule.selector == selector)
            return rule.declarations.value(property, QStringLiteral("<no property>"));
    return QStringLiteral("<no rule>");
}

// The two themes with sheets of their own, then three names that are expected to fall back to
// light. "Dark" is among them because theme names are case-sensitive.
const QStringList kThemes = {"light", "dark", "glass", "", "Dark"};

} // namespace

// Qt Test finds the private slots through the meta-object, so a new test needs only a slot here,
// plus a matching _data slot if it takes rows.
class TestThemeManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void palette_data();
    void palette();

    void sheetParsesOnWidgets_data();
    void sheetParsesOnWidgets();

    void sheetValues_data();
    void sheetValues();

    void otherNamesGiveLightSheets_data();
    void otherNamesGiveLightSheets();

    void buttonSheetsDifferOnlyInCancelHoverAndFocus();
    void ruleOrder();
};

void TestThemeManager::palette_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QStringList>("colors");

    // The order is that of the list built in palette(): windowBg, panelBg, textColor, accent,
    // accentHover, inputBg, inputBorder, destructiveColor. The accent pair and the destructive
    // colour are the same in both themes.
    const QStringList light = {"#F5F5F7", "#F0F0F0", "#333333", "#007AFF",
                               "#0062CC", "#FFFFFF", "#D1D1D6", "#FF3B30"};
    const QStringList dark = {"#2E2E2E", "#1E1E1E", "#DDDDDD", "#007AFF",
                              "#0062CC", "#3E3E3E", "#555555", "#FF3B30"};
    QTest::newRow("light") << "light" << light;
    QTest::newRow("dark") << "dark" << dark;
    QTest::newRow("glass") << "glass" << light;
    QTest::newRow("empty") << "" << light;
    QTest::newRow("Dark") << "Dark" << light;
}

void TestThemeManager::palette()
{
    QFETCH(QString, theme);
    QFETCH(QStringList, colors);
    const ThemeManager::Palette p = ThemeManager::palette(theme);
    // Comparing one list instead of eight fields makes a failure name the first differing index;
    // index 5, for example, means inputBg.
    const QStringList actual = {p.windowBg, p.panelBg,  p.textColor,   p.accent,
                                p.accentHover, p.inputBg, p.inputBorder, p.destructiveColor};
    QCOMPARE(actual, colors);
}

void TestThemeManager::sheetParsesOnWidgets_data()
{
    QTest::addColumn<QString>("sheet");
    // Five names times five sheets give 25 rows, tagged like "dark button". The sheets are already
    // generated here, so the test slot receives finished text and needs no theme.
    for (const QString& theme : kThemes)
        for (auto it = sheetFunctions().cbegin(); it != sheetFunctions().cend(); ++it)
            QTest::addRow("%s %s", qPrintable(theme.isEmpty() ? "(empty)" : theme), qPrintable(it.key()))
                << it.value()(theme);
}

void TestThemeManager::sheetParsesOnWidgets()
{
    QFETCH(QString, sheet);
    // Qt reports a sheet it can't parse only as a warning, so the warning has to be turned into a
    // failure. This must be in place before setStyleSheet(), or the message would pass unnoticed.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("stylesheet|style sheet"),
                                            QRegularExpression::CaseInsensitiveOption));

    // The dialog lives on the stack and owns the widgets below, so each row starts with fresh ones
    // and frees them on return.
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* tabs = new QTabWidget(&dialog);
    tabs->addTab(new QLabel(QStringLiteral("label"), tabs), QStringLiteral("Tab"));
    layout->addWidget(tabs);
    layout->addWidget(new QLineEdit(&dialog));
    layout->addWidget(new QComboBox(&dialog));
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    // Without this object name the "QPushButton#connectButton" rules would match no widget here.
    ok->setObjectName(QStringLiteral("connectButton"));
    layout->addWidget(ok);
    dialog.setStyleSheet(sheet);
    dialog.resize(400, 300);
    QVERIFY(!dialog.grab().isNull()); // polishes and paints every child
    // An empty sheet raises no warning and would pass the checks above, so at least one rule is
    // required.
    QVERIFY(!parseRules(sheet).isEmpty());
}

// Each row names a theme, a key of sheetFunctions(), a selector, a property and the expected
// value. Values are compared as text after trimming, so spacing inside them and the way a colour
// is written both count.
void TestThemeManager::sheetValues_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("sheetName");
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");

    auto row = [](const char* tag, const QString& theme, const QString& sheet, const QString& selector,
                  const QString& property, const QString& value) {
        QTest::newRow(tag) << theme << sheet << selector << property << value;
    };

    // Main window
    row("dark window", "dark", "global", "QMainWindow", "background-color", "#2E2E2E");
    row("dark browser bg", "dark", "global", "QTextBrowser", "background-color", "#1E1E1E");
    row("dark edit border", "dark", "global", "QLineEdit", "border", "1px solid #555555");
    row("dark menu selected", "dark", "global", "QMenu::item:selected", "background-color", "#505050");
    row("dark tree alternate", "dark", "global", "QTreeWidget", "alternate-background-color", "#252525");
    row("dark topic", "dark", "global", "QLabel#topicLabel", "color", "#DDDDDD");
    // Expecting the marker proves two things: the light sheet does have a QTextBrowser rule, and
    // that rule sets no background-color. A missing rule would give "<no rule>" and fail.
    row("light browser no bg", "light", "global", "QTextBrowser", "background-color", "<no property>");
    row("light browser radius", "light", "global", "QTextBrowser", "border-radius", "8px");
    row("light edit focus", "light", "global", "QLineEdit:focus", "border", "2px solid #007AFF");
    row("light edit padding", "light", "global", "QLineEdit", "padding", "6px 12px");
    row("light menubar border", "light", "global", "QMenuBar", "border-bottom", "1px solid #D1D1D6");
    row("light menubar hover", "light", "global", "QMenuBar::item:selected", "background-color", "rgba(0,0,0,0.08)");
    row("light tree hover", "light", "global", "QTreeWidget::item:hover", "background-color", "#E8F0FE");
    row("light status border", "light", "global", "QStatusBar", "border-top", "1px solid #D1D1D6");
    row("light topic", "light", "global", "QLabel#topicLabel", "background", "transparent");

    // Dialog and line edit
    for (const char* theme : {"light", "dark"}) {
        // The expected values come from the palette, so these rows check that the sheets use it,
        // while palette() pins the colours themselves. The edit border row, for example, expects
        // "1px solid #D1D1D6" for light and "1px solid #555555" for dark.
        const ThemeManager::Palette p = ThemeManager::palette(theme);
        const QByteArray t(theme);
        QTest::newRow(t + " dialog bg") << theme << "dialog" << "QDialog" << "background-color" << p.windowBg;
        QTest::newRow(t + " dialog label") << theme << "dialog" << "QLabel" << "color" << p.textColor;
        QTest::newRow(t + " dialog edit bg") << theme << "dialog" << "QLineEdit" << "background" << p.inputBg;
        QTest::newRow(t + " dialog edit border") << theme << "dialog" << "QLineEdit" << "border"
                                                 << "1px solid " + p.inputBorder;
        QTest::newRow(t + " lineEdit selection") << theme << "lineEdit" << "QLineEdit"
                                                 << "selection-background-color" << p.accent;
        QTest::newRow(t + " lineEdit focus padding") << theme << "lineEdit" << "QLineEdit:focus" << "padding"
                                                     << "7px 11px";
        QTest::newRow(t + " connect hover") << theme << "dialog" << "QPushButton#connectButton:hover"
                                            << "background-color" << p.accentHover;
        QTest::newRow(t + " cancel border") << theme << "dialog" << "QPushButton#cancelButton" << "border"
                                            << "1px solid " + p.destructiveColor;
    }
    // These hover backgrounds are not palette colours, so they are written out per theme.
    row("dark cancel hover", "dark", "dialog", "QPushButton#cancelButton:hover", "background-color", "#5F1E1E");
    row("light cancel hover", "light", "dialog", "QPushButton#cancelButton:hover", "background-color", "#FFE5E5");
    // The dark toolbar has the dark inputBg value, the light one the light panelBg value. No
    // single palette field yields both, hence two literal rows.
    row("dark toolbar", "dark", "dialog", "QToolBar", "background", "#3E3E3E");
    row("light toolbar", "light", "dialog", "QToolBar", "background", "#F0F0F0");
    row("connect weight", "light", "dialog", "QPushButton#connectButton", "font-weight", "500");

    // Buttons
    row("button connect fixed", "dark", "button", "QPushButton#connectButton", "background-color", "#007AFF");
    row("button cancel colour", "dark", "button", "QPushButton#cancelButton", "color", "#FF3B30");

    // Preferences
    row("dark prefs white dialog", "dark", "preferences", "QDialog", "background-color", "#FFFFFF");
    row("dark prefs label text", "dark", "preferences", "QLabel", "color", "#333333");
    row("dark prefs edit text", "dark", "preferences", "QLineEdit", "color", "#333333");
    row("dark prefs edit bg", "dark", "preferences", "QLineEdit", "background", "#3E3E3E");
    row("dark prefs edit border", "dark", "preferences", "QLineEdit", "border", "1px solid #555555");
    // The hover background follows the same pair as the toolbar: #3E3E3E for dark, #F0F0F0 for
    // light.
    row("dark prefs font hover", "dark", "preferences", "QPushButton#prefsFontButton:hover", "background", "#3E3E3E");
    row("light prefs font hover", "light", "preferences", "QPushButton#prefsFontButton:hover", "background",
        "#F0F0F0");
    row("prefs small edit", "light", "preferences", "QLineEdit#prefsSmallEdit", "max-width", "60px");
    row("prefs wide spin", "light", "preferences", "QSpinBox#prefsWideSpin", "max-width", "200px");
    row("dark bg hover", "dark", "preferences", "QPushButton#prefsBgButton:hover", "background-color", "#1E3A5F");
    row("light bg hover", "light", "preferences", "QPushButton#prefsBgButton:hover", "background-color", "#E5F0FF");
    row("dark delete hover", "dark", "preferences", "QPushButton#prefsDeleteButton:hover", "background-color",
        "#5F1E1E");
    // The short form is part of the expectation: "#444444" in the sheet would paint the same but
    // fail this row.
    row("dark tab pane", "dark", "preferences", "QTabWidget::pane", "border", "1px solid #444");
    row("dark tab", "dark", "preferences", "QTabBar::tab", "background-color", "#3E3E3E");
    row("dark tab selected", "dark", "preferences", "QTabBar::tab:selected", "background-color", "#505050");
    row("light tab pane border", "light", "preferences", "QTabWidget::pane", "border", "1px solid #D1D1D6");
    row("light tab border", "light", "preferences", "QTabBar::tab", "border", "1px solid #D1D1D6");
    // Light marks the selected tab with the accent colour, whereas dark uses #505050, the value
    // its selected menu item has as well.
    row("light tab selected", "light", "preferences", "QTabBar::tab:selected", "background-color", "#007AFF");
    // The space makes this a descendant selector and has to appear exactly so in the sheet, since
    // valueOf() compares selectors as plain text.
    row("light close hover", "light", "preferences", "QTabBar::tab:selected QTabBar::close-button:hover",
        "background", "rgba(255,255,255,0.25)");
}

void TestThemeManager::sheetValues()
{
    QFETCH(QString, theme);
    QFETCH(QString, sheetName);
    QFETCH(QString, selector);
    QFETCH(QString, property);
    QFETCH(QString, value);
    // The sheet name must be a key of sheetFunctions(): an unknown one yields an empty
    // std::function, and calling that throws. For "dark edit border" this calls
    // globalStyleSheet("dark"), takes the first "QLineEdit" rule and compares its border with "1px
    // solid #555555".
    QCOMPARE(valueOf(sheetFunctions().value(sheetName)(theme), selector, property), value);
}

void TestThemeManager::otherNamesGiveLightSheets_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("glass") << "glass";
    QTest::newRow("empty") << "";
    QTest::newRow("Dark") << "Dark";
}

// Compares the complete sheet text with the light one, so even a difference in white space fails.
// The first mismatch ends the row, and later sheets are not compared for that name.
void TestThemeManager::otherNamesGiveLightSheets()
{
    QFETCH(QString, theme);
    for (auto it = sheetFunctions().cbegin(); it != sheetFunctions().cend(); ++it)
        QCOMPARE(it.value()(theme), it.value()(QStringLiteral("light")));
}

// The focus ring takes the theme's text colour, so it shows on either background.
void TestThemeManager::buttonSheetsDifferOnlyInCancelHoverAndFocus()
{
    const QList<Rule> dark = parseRules(ThemeManager::buttonStyleSheet(QStringLiteral("dark")));
    const QList<Rule> light = parseRules(ThemeManager::buttonStyleSheet(QStringLiteral("light")));
    // QCOMPARE leaves the test on a mismatch, so equal sizes are certain before light[i] is read
    // with an index taken from dark.
    QCOMPARE(dark.size(), light.size());
    // Rules are paired by position. Those listed here must differ between the themes, and the
    // others must be equal, so a button rule that starts or stops depending on the theme has to be
    // added to or removed from this list.
    const QStringList themed{"QPushButton#cancelButton:hover", "QPushButton#connectButton:focus",
                             "QPushButton#cancelButton:focus"};
    for (qsizetype i = 0; i < dark.size(); ++i) {
        QCOMPARE(dark[i].selector, light[i].selector);
        if (themed.contains(dark[i].selector))
            QVERIFY(dark[i].declarations != light[i].declarations);
        else
            QCOMPARE(dark[i].declarations, light[i].declarations);
    }
    // The dialog sheet carries the same focus rule as the button sheet. #DDDDDD is the dark
    // textColor.
    for (const QString& sheet : {ThemeManager::buttonStyleSheet(QStringLiteral("dark")),
                                 ThemeManager::dialogStyleSheet(QStringLiteral("dark"))})
        QCOMPARE(valueOf(sheet, QStringLiteral("QPushButton#connectButton:focus"), QStringLiteral("border")),
                 QStringLiteral("2px solid #DDDDDD"));
}

void TestThemeManager::ruleOrder()
{
    // The preferences sheet is built from its parts in a fixed order.
    const QStringList prefs = selectors(ThemeManager::preferencesDialogStyleSheet(QStringLiteral("light")));
    // Gives the position of the first rule with that selector. Order matters in a style sheet
    // because, of two rules with equal specificity, the later one wins.
    const auto at = [&](const char* selector) { return prefs.indexOf(QLatin1String(selector)); };
    QVERIFY(at("QDialog") == 0);
    QVERIFY(at("QPushButton#prefsFontButton:hover") < at("QPushButton#connectButton"));
    QVERIFY(at("QPushButton#cancelButton:hover") < at("QPushButton#prefsBgButton"));
    QVERIFY(at("QPushButton#prefsDeleteButton:hover") < at("QTabWidget::pane"));
    // last() needs a non-empty list, which the QDialog check above has already ensured. The two
    // themes end in different tab rules, so each has its own expectation.
    QCOMPARE(prefs.last(), QStringLiteral("QTabBar::tab:selected QTabBar::close-button:hover"));
    QCOMPARE(selectors(ThemeManager::preferencesDialogStyleSheet(QStringLiteral("dark"))).last(),
             QStringLiteral("QTabBar::tab:hover"));
}

// Creates the QApplication that the widget test needs and runs the slots. The moc include after it
// is required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestThemeManager)
#include "tst_thememanager.moc"
