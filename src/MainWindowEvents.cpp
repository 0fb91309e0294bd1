/*
 * Defines the window's handlers for connection, channel, WHOIS and watch events. Their parameter
 * lists resemble those of the signals IRCParser emits, such as sender, target and text for a
 * private message. The handlers have empty bodies, so an event that reaches one changes nothing in
 * the window; the operator query is the one method here that returns a value.
 */
#include "MainWindow.h"

void MainWindow::onConnected()
{
}

void MainWindow::onRegistered()
{
}

void MainWindow::onDisconnected()
{
}

void MainWindow::onError(const QString&)
{
}

void MainWindow::onRawMessage(const QString&)
{
}

void MainWindow::onServerMessage(const QString&)
{
}

void MainWindow::onPrivmsg(const QString&, const QString&, const QString&)
{
}

void MainWindow::onJoin(const QString&, const QString&)
{
}

void MainWindow::onPart(const QString&, const QString&, const QString&)
{
}

void MainWindow::onNick(const QString&, const QString&)
{
}

void MainWindow::onNames(const QString&, const QStringList&)
{
}

void MainWindow::onNamesFinished(const QString&)
{
}

void MainWindow::onTopic(const QString&, const QString&)
{
}

void MainWindow::onQuit(const QString&, const QString&)
{
}

void MainWindow::onKick(const QString&, const QString&, const QString&, const QString&)
{
}

bool MainWindow::isUserOperator(const QString&) const
{
    // The answer does not depend on the nick: each user counts as a non-operator.
    return false;
}

void MainWindow::onWhoisUser(const QString&, const QString&, const QString&, const QString&)
{
}

void MainWindow::onWhoisServer(const QString&, const QString&, const QString&)
{
}

void MainWindow::onWhoisOperator(const QString&)
{
}

void MainWindow::onWhoisIdle(const QString&, int, const QString&)
{
}

void MainWindow::onWhoisChannels(const QString&, const QString&)
{
}

void MainWindow::onWhoisEnd(const QString&, const QString&)
{
}

void MainWindow::onWhoisAway(const QString&, const QString&)
{
}

void MainWindow::onWatchStatus(const QString&, bool)
{
}
