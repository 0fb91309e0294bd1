#include "MainWindow.h"

#include "ConnectDialog.h"
#include "DialogButtons.h"
#include "IRCConnection.h"
#include "OneLineDialog.h"

#include <QDebug>
#include <QTimer>

namespace {

constexpr quint16 FallbackPort = 6667;
// Time for the old link to close before Reconnect connects again.
constexpr int ReconnectDelayMs = 1000;

// The port is the text after the id's last "_" (a host may hold "_" itself).
quint16 portOfServerId(const QString& id)
{
    const qsizetype cut = id.lastIndexOf(QLatin1Char('_'));
    if (cut < 0)
        return FallbackPort;
    bool ok = false;
    const int port = id.mid(cut + 1).toInt(&ok, 10);
    if (!ok || port < 1 || port > 65535)
        return FallbackPort;
    return static_cast<quint16>(port);
}

} // namespace

void MainWindow::onConnectTriggered()
{
    showConnectDialog();
}

void MainWindow::showConnectDialog()
{
    if (connectDialog && connectDialog->isVisible()) { // a closed one waits for deletion
        connectDialog->raise();
        connectDialog->activateWindow();
        return;
    }
    // The dialog reads the store, so it must see the current autojoin list.
    if (connection->isConnected() && !currentServerId.isEmpty()) {
        storeAutojoinInEngineProfile();
        saveCurrentServerConfig();
    }

    auto* dialog = new ConnectDialog(this);
    connectDialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setCurrentTheme(currentTheme);
    connect(dialog, &QDialog::accepted, this, [this, dialog] { takeOverConnectDialog(dialog); });
    // Connected or not, the user types into the window next.
    connect(dialog, &QDialog::finished, this, &MainWindow::focusBottomRow);
    dialog->show();
}

void MainWindow::takeOverConnectDialog(ConnectDialog* dialog)
{
    if (reconnectTimer)
        reconnectTimer->stop(); // the user chose where to go
    const ServerConfig cfg = dialog->activeServerConfig();
    favoriteChannels = cfg.autojoinChannels;
    // The engine takes the alternative nickname from its profile when it connects.
    connection->setServerConfig(cfg);
    const int port = dialog->port();
    currentServerId = ConnectDialog::serverId(dialog->server(), port);
    // Stored before connecting: registration reads the stored autojoin list.
    saveCurrentServerConfig();
    connectEngineTo(dialog->server(), static_cast<quint16>(port), cfg);
}

void MainWindow::connectEngineTo(const QString& host, quint16 port, const ServerConfig& cfg)
{
    connectionTarget = QStringLiteral("%1:%2").arg(host).arg(port);
    connectionFailure.clear();
    connection->connectToServer(host, port, cfg.nickname, cfg.realName, cfg.useSsl);
    updateStatusBar();
}

void MainWindow::onDisconnectTriggered()
{
    if (reconnectTimer)
        reconnectTimer->stop();
    if (connection->isConnected())
        saveCurrentServerConfig();
    connectionFailure.clear();
    connection->disconnectFromServer();
    updateStatusBar();
}

void MainWindow::onReconnectTriggered()
{
    if (reconnectTimer && reconnectTimer->isActive())
        return; // one is on its way
    const bool linkUp = connection->isConnected();
    if (!linkUp && currentServerId.isEmpty()) {
        showConnectDialog(); // never connected: there is nothing to return to
        return;
    }

    // Back to the port of the connection being replaced; a fixed port would
    // break every server that does not listen on the default one.
    reconnectHost = connection->getHost();
    reconnectPort = portOfServerId(currentServerId);
    if (!linkUp) {
        // The link is lost, which is when Reconnect is wanted most.
        reconnectNow();
        return;
    }

    if (!reconnectTimer) {
        reconnectTimer = new QTimer(this);
        reconnectTimer->setSingleShot(true);
        reconnectTimer->setInterval(ReconnectDelayMs);
        connect(reconnectTimer, &QTimer::timeout, this, &MainWindow::reconnectNow);
    }
    saveCurrentServerConfig();
    connection->disconnectFromServer();
    reconnectTimer->start();
}

void MainWindow::reconnectNow()
{
    connectEngineTo(reconnectHost, reconnectPort, connection->serverConfig());
}

void MainWindow::onJoinChannel()
{
    if (!connection->isConnected()) {
        DialogButtons::warning(this, QStringLiteral("Error"), QStringLiteral("Not connected."), currentTheme);
        return;
    }
    // Wide enough for a channel name of the 50 characters servers commonly allow.
    OneLineDialog dialog(this, currentTheme,
                         {QStringLiteral("Join Channel"), 460, QStringLiteral("Channel name (e.g. #linux):"),
                          QString(), QString(), QStringLiteral("OK")});
    const auto name = dialog.ask();
    if (name && !name->isEmpty())
        connection->joinChannel(ConnectDialog::withChannelHash(*name));
}

void MainWindow::setChannelAutojoin(const QString& channel, bool enabled)
{
    const QString name = ConnectDialog::withChannelHash(channel);
    if (enabled) {
        if (!favoriteChannels.contains(name))
            favoriteChannels.append(name);
    } else {
        favoriteChannels.removeAll(name);
    }
    storeAutojoinInEngineProfile();
    saveCurrentServerConfig();

    const QString text = enabled ? QStringLiteral("*** Added %1 to autojoin list")
                                 : QStringLiteral("*** Removed %1 from autojoin list");
    appendMessageToTab(ServerTab, text.arg(name), QString(), false);
}

void MainWindow::storeAutojoinInEngineProfile()
{
    ServerConfig cfg = connection->serverConfig();
    cfg.autojoinChannels = favoriteChannels;
    connection->setServerConfig(cfg);
}

void MainWindow::saveCurrentServerConfig()
{
    if (currentServerId.isEmpty()) {
        qWarning() << "saveCurrentServerConfig: currentServerId is empty";
        return;
    }
    // Same writer as the connect dialog, but the keyring entry is left alone:
    // the window never edits a password, and its copy may be older than the
    // entry or empty because the keyring could not be read.
    ConnectDialog::saveServerConfig(currentServerId, connection->serverConfig(), this,
                                    ConnectDialog::PasswordWrite::Keep);
}
