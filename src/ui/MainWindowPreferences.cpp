// Preference members, the theme, the chat font and the chat background.

#include "MainWindow.h"

#include "HighlightTabBar.h"
#include "MyTabWidget.h"
#include "PreferencesDialog.h"
#include "StyleSheetUrl.h"
#include "ThemeManager.h"

#include <QColor>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>

namespace {

// The colours that differ between the light and dark tab sheets, as CSS text. None may be null:
// tabText is dereferenced to see whether it is empty.
struct TabSheetColours {
    const char* tabBackground;
    const char* tabBorder;
    const char* hoverBackground;
    const char* hoverText;
    // Title of a tab in the background; empty keeps the style's text colour.
    const char* tabText;
};

QString tabWidgetSheet(const TabSheetColours& c)
{
    // %5 is the accent colour shared by both themes. %6 is a whole rule or nothing: "#CCCCCC"
    // gives " color: #CCCCCC;", while an empty tabText leaves the rule out.
    return QStringLiteral(
               "QTabWidget::pane { border: none; padding: 0px; }"
               "QTabBar::tab { background-color: %1;%6 padding: 6px 8px 6px 4px; margin-right: 2px;"
               " border: 1px solid %2; border-bottom: none; border-top-left-radius: 6px;"
               " border-top-right-radius: 6px; min-width: 80px; font-size: 12px; }"
               "QTabBar::tab:selected { background-color: %5; color: #FFFFFF; font-weight: 600;"
               " border: 1px solid %5; border-bottom: none; border-top-left-radius: 6px;"
               " border-top-right-radius: 6px; }"
               "QTabBar::tab:hover:!selected { background-color: %3; color: %4; }"
               "QTabBar::tab:selected:hover { background-color: %5; color: #FFFFFF; }")
        .arg(QLatin1String(c.tabBackground), QLatin1String(c.tabBorder),
             QLatin1String(c.hoverBackground), QLatin1String(c.hoverText), ThemeManager::AccentColor,
             *c.tabText ? QStringLiteral(" color: %1;").arg(QLatin1String(c.tabText)) : QString());
}

QString lightTabSheet()
{
    return tabWidgetSheet({"#F0F0F0", "#D1D1D6", "#E0E0E0", "#333333", ""});
}

QString darkTabSheet()
{
    // The style's dark default title would vanish on the dark tab.
    return tabWidgetSheet({"#3A3A3A", "#555555", "#4A4A4A", "#EEEEEE", "#CCCCCC"});
}

QString tabSheetFor(const QString& theme)
{
    return theme == QLatin1String("light") ? lightTabSheet() : darkTabSheet();
}

// Any theme name other than "dark" gets the light border.
QString borderColourFor(const QString& theme)
{
    return theme == QLatin1String("dark") ? QStringLiteral("#555") : QStringLiteral("#ccc");
}

// A stored colour must be a real colour other than black; black once stood
// for "no colour" and is treated so.
QColor usableBackgroundColour(const QString& text)
{
    // Both "#000000" and text that is no colour give an invalid QColor, which callers read as
    // "none chosen"; "#000001" is accepted.
    const QColor colour = QColor::fromString(text);
    if (!colour.isValid() || colour == QColor(Qt::black))
        return QColor();
    return colour;
}

// One background in the two forms a view needs: a colour for its palette and a sheet for its
// style. They are built together so that they agree.
struct ChatBackground
{
    QColor colour;
    QString sheet;
};

ChatBackground chatBackground(const QString& theme, const QString& image, const QColor& colour)
{
    const QString border = borderColourFor(theme);

    QColor background;
    if (!image.isEmpty())
        background = QColor(Qt::white);
    else if (colour.isValid())
        background = colour;
    else
        background = QColor(theme == QLatin1String("dark") ? "#1E1E1E" : "#FFFFFF");

    QString sheet;
    if (!image.isEmpty() && QUrl::fromLocalFile(image).isValid()) {
        sheet = QStringLiteral("QTextBrowser {   border: 1px solid %1;   background-color: white;"
                               "   border-image: %2 0 0 0 0 stretch stretch; }")
                    .arg(border, styleSheetUrl(image));
    } else if (!image.isEmpty()) {
        sheet = QStringLiteral("QTextBrowser {   border: 1px solid %1;   background-color: white;"
                               "   border-image: none; }")
                    .arg(border);
    } else {
        sheet = QStringLiteral("QTextBrowser {   border: 1px solid %1;   background-color: %2;"
                               "   border-image: none; }")
                    .arg(border, background.name());
    }
    // The scroll bars of the chat views only.
    return {background, sheet + ThemeManager::scrollBarStyleSheet(QStringLiteral("QTextBrowser"))};
}

// The rest of a view's background comes from the sheet of the tab widget.
void giveChatPalette(QTextBrowser* view, const QColor& colour)
{
    if (!view)
        return;
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Window, colour);
    view->setPalette(palette);
    view->setAutoFillBackground(true);
    view->viewport()->update();
}

} // namespace

// Reads the settings into the members, with a default for each missing key, and applies font and
// background at the end, once the values they use are in place. The user list and the input line
// must exist by then.
void MainWindow::loadPreferences()
{
    QSettings settings;

    const QString font = settings.value(QStringLiteral("chatFont"), QString()).toString();
    // With no stored font, m_chatFont keeps the value it had.
    if (!font.isEmpty())
        m_chatFont.fromString(font);

    m_timestampFormat = settings.value(QStringLiteral("timestampFormat"),
                                       QStringLiteral("[HH:mm:ss]")).toString();
    m_emojiSize = settings.value(QStringLiteral("emojiSize"), 20).toInt();
    m_logEnabled = settings.value(QStringLiteral("logEnabled"), false).toBool();
    m_logPath = settings.value(QStringLiteral("logPath"), QString()).toString();
    m_chatBgImage = settings.value(QStringLiteral("chatBgImage"), QString()).toString();

    const QString colour = settings.value(QStringLiteral("chatBgColor"), QString()).toString();
    // Reset first, so that loading again after the colour was removed does not keep the old one.
    m_chatBgColor = QColor();
    if (!colour.isEmpty()) {
        m_chatBgColor = usableBackgroundColour(colour);
        // A rejected value is overwritten with an empty one, so the next load skips it.
        if (!m_chatBgColor.isValid())
            settings.setValue(QStringLiteral("chatBgColor"), QString());
    }

    m_autoReconnect = settings.value(QStringLiteral("autoReconnect"), true).toBool();
    m_reconnectDelay = settings.value(QStringLiteral("reconnectDelay"), 10).toInt();
    m_reconnectAttempts = settings.value(QStringLiteral("reconnectAttempts"), 0).toInt();
    m_pingInterval = settings.value(QStringLiteral("pingInterval"), 60).toInt();
    m_pingTimeout = settings.value(QStringLiteral("pingTimeout"), 45).toInt();
    m_acceptInvalidSSl = settings.value(QStringLiteral("acceptInvalidSsl"), false).toBool();

    applyChatFont();
    applyChatBackground();
}

void MainWindow::applyTheme(const QString& theme)
{
    setStyleSheet(QString());
    statusBar()->setStyleSheet(QString());
    if (channelListWidget)
        channelListWidget->setStyleSheet(QString());

    setAttribute(Qt::WA_TranslucentBackground, false);
    setAutoFillBackground(true);
    if (QWidget* central = centralWidget()) {
        central->setAttribute(Qt::WA_TranslucentBackground, false);
        central->setAutoFillBackground(true);
        central->setStyleSheet(QString());
    }

    setStyleSheet(ThemeManager::globalStyleSheet(theme));

    currentTheme = theme;
    QSettings().setValue(QStringLiteral("theme"), theme);

    tabBar->setTheme(theme);
    userList->setStyleSheet(QStringLiteral("QListWidget { border: 1px solid %1; }")
                                .arg(borderColourFor(theme)));
    addCloseButtonToAllTabs();
    splitter->setStyleSheet(QStringLiteral("QSplitter::handle { background: transparent; }"));
    applyChatBackground();

    if (tabWidget && tabWidget->tabBar())
        tabWidget->tabBar()->updateGeometry();
    userList->setVisible(userListShouldBeVisible);

    updateStatusBar();
    repaint();
}

// The views take the user list's font: the font chosen in the preferences
// dialog is kept and stored, but not shown.
void MainWindow::applyChatFont()
{
    const QFont font = userList->font();
    inputLine->setFont(font);
    for (const TabInfo& info : std::as_const(tabs)) {
        if (info.chatView)
            info.chatView->setFont(font);
    }
    updateMinimumSize();
}

// Every chat view takes its look from one sheet on the tab widget, beside
// the rules of the tabs and their close buttons: a sheet per view (or
// button) restyled each new one, and all of its tab's page, as it opened.
void MainWindow::applyChatBackground()
{
    const ChatBackground chosen = chatBackground(currentTheme, m_chatBgImage, m_chatBgColor);
    const QString sheet = tabSheetFor(currentTheme) + closeButtonSheet() + chosen.sheet;
    // Restyling is costly; applying the same look again changes nothing.
    if (tabWidget->styleSheet() != sheet)
        tabWidget->setStyleSheet(sheet);
    for (const TabInfo& info : std::as_const(tabs))
        giveChatPalette(info.chatView, chosen.colour);
}

void MainWindow::applyChatBackground(QTextBrowser* view)
{
    giveChatPalette(view, chatBackground(currentTheme, m_chatBgImage, m_chatBgColor).colour);
}

void MainWindow::openPreferencesWindow()
{
    // Each call creates a new dialog, which deletes itself when closed, so no pointer to it is
    // kept. show() returns at once, without waiting for the user.
    auto* dialog = new PreferencesDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}
