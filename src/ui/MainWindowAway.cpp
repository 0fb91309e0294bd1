#include "MainWindow.h"

#include "IRCConnection.h"
#include "IrcName.h"
#include "MemberEntry.h"
#include "NicknameRule.h"
#include "ThemeManager.h"
#include "UserListUpdater.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <optional>

namespace {

struct PromptTexts
{
    QString title;
    int minimumWidth;
    QString label;
    QString initialText;
    QString placeholder;
    QString okText;
};

// Both one-question dialogs share this look; returns the trimmed answer, or
// nothing when the user cancelled.
std::optional<QString> askOneLine(QWidget* parent, const QString& theme, const PromptTexts& texts)
{
    QDialog dialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                               | Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(texts.title);
    dialog.setMinimumWidth(texts.minimumWidth);

    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);

    auto* label = new QLabel(texts.label, &dialog);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;")
                             .arg(ThemeManager::palette(theme).textColor));
    layout->addWidget(label);

    auto* field = new QLineEdit(texts.initialText, &dialog);
    field->setPlaceholderText(texts.placeholder);
    field->setStyleSheet(ThemeManager::lineEditStyleSheet(theme));
    field->selectAll(); // the prefilled answer gives way to what is typed
    layout->addWidget(field);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(texts.okText);
    ok->setDefault(true);
    ok->setObjectName(QStringLiteral("connectButton"));
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setText(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->setStyleSheet(ThemeManager::buttonStyleSheet(theme));
    layout->addWidget(buttons);

    QObject::connect(field, &QLineEdit::returnPressed, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    dialog.setStyleSheet(ThemeManager::dialogStyleSheet(theme));

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return field->text().trimmed();
}

// An error text such as "Connection refused" continues a sentence in lower
// case; a leading abbreviation ("TLS ...") keeps its capitals.
QString inSentence(const QString& text)
{
    if (text.size() < 2 || !text.at(0).isUpper() || !text.at(1).isLower())
        return text;
    return text.at(0).toLower() + text.mid(1);
}

} // namespace

void MainWindow::onSetAway()
{
    if (!connection->isConnected())
        return;
    if (awayActive) {
        markBack(true);
        return;
    }
    const auto answer = askOneLine(this, currentTheme,
                                   {QStringLiteral("Set Away Status"), 460,
                                    QStringLiteral("Away message:"), QStringLiteral("Away"),
                                    QStringLiteral("Reason for being away..."),
                                    QStringLiteral("Set Away")});
    if (!answer)
        return;
    const QString reason = answer->isEmpty() ? QStringLiteral("Away") : *answer;
    const QString problem = lineTextProblem(QStringLiteral("AWAY :"), reason);
    if (!problem.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Set Away Status"),
                             QStringLiteral("Not marked away: ") + problem);
        return;
    }
    markAway(reason);
}

void MainWindow::onChangeNick()
{
    if (!connection->isConnected())
        return;
    const auto answer = askOneLine(this, currentTheme,
                                   {QStringLiteral("Change Nickname"), 400,
                                    QStringLiteral("New nickname:"), connection->currentNick(),
                                    QStringLiteral("Enter new nickname"), QStringLiteral("Change")});
    if (!answer || answer->isEmpty() || *answer == connection->currentNick())
        return;
    const QString problem = NicknameRule::problem(*answer);
    if (!problem.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Change Nickname"), problem);
        return;
    }
    requestNickChange(*answer);
}

void MainWindow::requestNickChange(const QString& nick)
{
    if (awayActive)
        markBack(false);
    pendingNewNick = nick;
    connection->changeNick(nick);
}

void MainWindow::updateOwnUserAppearance()
{
    if (!userListShouldBeVisible)
        return;
    userListUpdater->flush();
    const QString nick = connection->currentNick();
    for (int row = 0; row < userList->count(); ++row) {
        QListWidgetItem* item = userList->item(row);
        if (!IrcName::equal(MemberEntry::bareNick(item->text()), nick))
            continue;
        QFont font = item->font();
        font.setItalic(awayActive);
        item->setFont(font);
        item->setForeground(QBrush(awayActive ? QColor(QStringLiteral("#AAAAAA")) : QColor()));
        return;
    }
}

void MainWindow::updateStatusBar()
{
    QStatusBar* bar = statusBar();
    if (connection->isConnecting()) {
        bar->setStyleSheet(QStringLiteral("QStatusBar { background-color: #fff3cd; }"));
        connectionStateLabel->setText(QStringLiteral("Connecting to %1...").arg(connectionTarget));
        return;
    }
    if (!connection->isConnected()) {
        bar->setStyleSheet(QStringLiteral("QStatusBar { background-color: #f8d7da; }"));
        connectionStateLabel->setText(connectionFailure.isEmpty()
                                          ? QStringLiteral("Disconnected")
                                          : QStringLiteral("Connection failed: ")
                                              + inSentence(connectionFailure));
        return;
    }
    bar->setStyleSheet(QStringLiteral("QStatusBar { background-color: #d4edda; }"));
    connectionStateLabel->setText(QStringLiteral("Connected to %1 as %2")
                                      .arg(connection->getHost(), connection->currentNick()));
}

// Looked up for every join and quit, so by name rather than tab by tab. A
// chat keeps its key but not its partner's nick only when a channel holds
// that nick's name; only then is every tab asked.
QString MainWindow::findPrivateChatTab(const QString& nick) const
{
    const auto byName = tabs.constFind(tabKey(nick));
    if (byName == tabs.cend())
        return QString();
    const auto partnerIs = [&nick](QMap<QString, TabInfo>::const_iterator tab) {
        const QString& peer = tab->peerNick.isEmpty() ? tab.key() : tab->peerNick;
        return tab->kind == TabKind::Private && IrcName::equal(peer, nick);
    };
    if (partnerIs(byName))
        return byName.key();
    for (auto it = tabs.cbegin(); it != tabs.cend(); ++it) {
        if (partnerIs(it))
            return it.key();
    }
    return QString();
}
