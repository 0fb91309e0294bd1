// The topic bar of channel tabs: rendered topic, operator-only edit button.

#include "MainWindow.h"

#include "EditTopicDialog.h"
#include "IRCConnection.h"
#include "RichText.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// An IRC line cannot carry a line break, and the editor is multi-line.
QString singleLine(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\r\n]"));
    QString line = text;
    return line.replace(lineBreak, QStringLiteral(" "));
}

} // namespace

void MainWindow::updateTopicLabel(const QString& channel)
{
    const auto it = tabs.constFind(channel);
    if (it == tabs.constEnd() || !it->topicLabel || !it->topicBar)
        return;
    const QString topic = channelTopics.value(channel);
    if (topic.isEmpty())
        it->topicLabel->clear();
    else
        it->topicLabel->setText(ircTopicToHtml(topic));
}

void MainWindow::updateTopicEditButton(const QString& channel)
{
    const auto it = tabs.constFind(channel);
    if (it == tabs.constEnd() || !it->editTopicBtn)
        return;
    it->editTopicBtn->setVisible(isUserOperator(channel));
}

void MainWindow::editTopic(const QString& channel)
{
    if (!connection->isConnected())
        return;
    if (!isUserOperator(channel)) {
        QMessageBox::warning(this, QStringLiteral("Permission denied"),
                             QStringLiteral("You must be an operator to change the topic."),
                             QMessageBox::Ok);
        return;
    }

    EditTopicDialog dialog(channel, channelTopics.value(channel), currentTheme, this);
    if (dialog.exec() != QDialog::Accepted)
        return;

    const QString topic = singleLine(dialog.newTopic());
    connection->sendRaw(QStringLiteral("TOPIC %1 :%2").arg(channel, topic));
    // The tab may have been closed while the editor was open; its topic is forgotten then.
    if (tabs.contains(channel)) {
        channelTopics.insert(channel, topic);
        updateTopicLabel(channel);
    }
}
