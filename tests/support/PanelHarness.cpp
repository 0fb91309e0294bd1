/*
 * Brings up the window and the server and steps them through connecting and joining, waiting with
 * the event loop running; a wait that runs out ends in false. open() has to come first, directly
 * or through start() or startAt(), since m_probe is null before it. sendLine() carries text to the
 * window, and what the window sent is read back from the server's lines.
 */
#include "PanelHarness.h"

#include "ConnectDialog.h"

#include <QTest>

PanelHarness::PanelHarness() = default;

PanelHarness::~PanelHarness()
{
    if (m_probe && server.hasClient())
        server.hangUp(*m_probe->connection());
}

bool PanelHarness::open()
{
    // On a second open() the old probe goes before the window it was built on.
    m_probe.reset();
    m_window = std::make_unique<MainWindow>();
    m_probe = std::make_unique<MainWindowProbe>(*m_window);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        return false;
    // The connect dialog opens on the first loop turn; close it.
    const bool dialogShown = QTest::qWaitFor(
        [this] { return !m_window->findChildren<ConnectDialog*>().isEmpty(); }, 2000);
    for (ConnectDialog* dialog : m_window->findChildren<ConnectDialog*>())
        dialog->close();
    return dialogShown;
}

bool PanelHarness::start(const QString& nick)
{
    if (!open() || !server.listen())
        return false;
    m_probe->connection()->connectToServer(server.host(), server.port(), nick,
                                           QStringLiteral("Real Name"), false);
    if (!server.waitForClient() || !server.acceptRegistration(nick))
        return false;
    const bool registered = QTest::qWaitFor([this] { return m_probe->connection()->isRegistered(); }, 5000);
    // Drops the registration lines, so a test sees only what is sent after this.
    server.clearLines();
    return registered;
}

bool PanelHarness::startAt(const QString& host, quint16 port, const QString& nick)
{
    if (!open())
        return false;
    m_probe->connection()->connectToServer(host, port, nick, QStringLiteral("Real Name"), false);
    return QTest::qWaitFor([this] { return m_probe->connection()->isRegistered(); }, 15000);
}

bool PanelHarness::joinWithNames(const QString& channel, const QString& names)
{
    const QString nick = m_probe->connection()->currentNick();
    server.sendLine(QStringLiteral(":%1!u@h JOIN %2").arg(nick, channel));
    sendNames(channel, names);
    // Waits for the tab only; the names may still be on their way into the user list.
    return QTest::qWaitFor([&] { return m_probe->hasTab(channel); }, 5000);
}

void PanelHarness::sendNames(const QString& channel, const QString& names)
{
    const QString nick = m_probe->connection()->currentNick();
    server.sendLine(QStringLiteral(":srv 353 %1 = %2 :%3").arg(nick, channel, names));
    server.sendLine(QStringLiteral(":srv 366 %1 %2 :End of /NAMES list.").arg(nick, channel));
}

QStringList PanelHarness::linesSentUntilNow(const QStringList& commands)
{
    m_probe->connection()->sendRaw(QStringLiteral("PING :marker"));
    // A timeout gives one odd entry instead of an empty list, which would read as nothing sent.
    if (!server.waitForLine(QRegularExpression(QStringLiteral("^PING :marker$"))))
        return {QStringLiteral("<marker not received>")};
    QStringList lines = server.lines();
    lines.removeAll(QStringLiteral("PING :marker"));
    server.clearLines();
    if (!commands.isEmpty())
        lines.removeIf([&](const QString& line) { return !commands.contains(line.section(u' ', 0, 0)); });
    return lines;
}

bool PanelHarness::sent(const QString& line, int timeoutMs)
{
    // Escaped and anchored, so the whole line has to match literally: the + in "MODE #a +o" would
    // otherwise be a quantifier.
    return server.waitForLine(
        QRegularExpression(QStringLiteral("^%1$").arg(QRegularExpression::escape(line))), timeoutMs);
}
