/*
 * Builds the menu bar and connects its entries to slots of the window, or to the application in
 * the case of Quit. Only awayAction is kept in a member, because its text is changed later.
 */
#include "MainWindow.h"

#include "IRCConnection.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

// Meant to run once, and before onDisconnected can be called, as that uses awayAction. A second
// call would add all the menus again.
void MainWindow::setupMenuBar()
{
    QMenu* server = menuBar()->addMenu(QStringLiteral("&Server"));
    connect(server->addAction(QStringLiteral("&Connect...")), &QAction::triggered, this,
            &MainWindow::onConnectTriggered);
    connect(server->addAction(QStringLiteral("&Disconnect")), &QAction::triggered, this,
            &MainWindow::onDisconnectTriggered);
    server->addSeparator();
    connect(server->addAction(QStringLiteral("&Reconnect")), &QAction::triggered, this,
            &MainWindow::onReconnectTriggered);
    server->addSeparator();
    QAction* quit = server->addAction(QStringLiteral("&Quit"));
    // Without this, Qt on macOS may move an action to the application menu judging by its text.
    // NoRole keeps it, and the entries treated alike below, in the menu it was added to.
    quit->setMenuRole(QAction::NoRole);
    // The platform's standard key, such as Ctrl+Q or Cmd+Q, and not a fixed one.
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);

    QMenu* user = menuBar()->addMenu(QStringLiteral("&User"));
    // onDisconnected sets the same text again, so a new wording has to be changed in both places.
    awayAction = user->addAction(QStringLiteral("Marked Away..."));
    connect(awayAction, &QAction::triggered, this, &MainWindow::onSetAway);
    connect(user->addAction(QStringLiteral("Change Nick...")), &QAction::triggered, this,
            &MainWindow::onChangeNick);

    QMenu* channel = menuBar()->addMenu(QStringLiteral("&Channel"));
    connect(channel->addAction(QStringLiteral("&Join channel...")), &QAction::triggered, this,
            &MainWindow::onJoinChannel);
    connect(channel->addAction(QStringLiteral("Channel &List")), &QAction::triggered, this,
            &MainWindow::onChannelListTriggered);

    QMenu* settings = menuBar()->addMenu(QStringLiteral("&Settings"));
    QAction* preferences = settings->addAction(QStringLiteral("&Preferences..."));
    preferences->setMenuRole(QAction::NoRole);
    connect(preferences, &QAction::triggered, this, &MainWindow::openPreferencesWindow);

    QMenu* about = menuBar()->addMenu(QStringLiteral("About"));
    QAction* aboutAction = about->addAction(QStringLiteral("About Velkoro"));
    aboutAction->setMenuRole(QAction::NoRole);
    connect(aboutAction, &QAction::triggered, this, &MainWindow::showAboutDialog);
    QAction* help = about->addAction(QStringLiteral("Help"));
    help->setMenuRole(QAction::NoRole);
    connect(help, &QAction::triggered, this, &MainWindow::showHelpDialog);
}

// The menu entry stays silent before registration; "/list" says why instead.
void MainWindow::onChannelListTriggered()
{
    if (connection->isRegistered())
        requestChannelList();
}
