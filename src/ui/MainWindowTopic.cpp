// The topic bar of channel tabs: rendered topic, operator-only edit button.

#include "MainWindow.h"

#include "DialogButtons.h"
#include "EditTopicDialog.h"
#include "Emoji.h"
#include "IRCConnection.h"
#include "RichText.h"

#include <QLabel>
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
        it->topicLabel->setText(Emoji::fontInHtml(ircTopicToHtml(topic)));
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
        DialogButtons::warning(this, QStringLiteral("Permission denied"),
                               QStringLiteral("You must be an operator to change the topic."), currentTheme);
        return;
    }

    const QString head = QStringLiteral("TOPIC %1 :").arg(channel);
    QString topic = channelTopics.value(channel);
    for (;;) {
        EditTopicDialog dialog(channel, topic, currentTheme, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        topic = singleLine(dialog.newTopic());
        // Too long a line gets the user thrown off some servers; the text
        // goes back into the editor to be shortened.
        const QString problem = lineTextProblem(head, topic);
        if (problem.isEmpty())
            break;
        DialogButtons::warning(this, QStringLiteral("Edit Topic"), QStringLiteral("Topic not changed: ") + problem,
                               currentTheme);
    }
    connection->sendRaw(head + topic);
    // The tab may have been closed while the editor was open; its topic is forgotten then.
    if (tabs.contains(channel)) {
        channelTopics.insert(channel, topic);
        updateTopicLabel(channel);
    }
}
