#include "MainWindow.h"

#include "ChatView.h"
#include "HighlightTabBar.h"
#include "IRCConnection.h"
#include "MyTabWidget.h"
#include "ThemeManager.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace {

bool isChannelName(const QString& name)
{
    return name.startsWith(QLatin1Char('#'));
}

bool isPrivateName(const QString& name)
{
    return !isChannelName(name) && name != ServerTab && name != ListTab;
}

QIcon editTopicIcon()
{
    static const QByteArray svg = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\">"
        "<path d=\"M12 3.99997H6C4.89543 3.99997 4 4.8954 4 5.99997V18C4 19.1045 4.89543 20 6 20H18"
        "C19.1046 20 20 19.1045 20 18V12M18.4142 8.41417L19.5 7.32842C20.281 6.54737 20.281 5.28104 "
        "19.5 4.5C18.7189 3.71895 17.4526 3.71895 16.6715 4.50001L15.5858 5.58575M18.4142 8.41417"
        "L12.3779 14.4505C12.0987 14.7297 11.7431 14.9201 11.356 14.9975L8.41422 15.5858L9.00257 "
        "12.6441C9.08001 12.2569 9.27032 11.9013 9.54951 11.6221L15.5858 5.58575M18.4142 8.41417"
        "L15.5858 5.58575\" stroke=\"%1\" stroke-width=\"2\" stroke-linecap=\"round\" "
        "stroke-linejoin=\"round\"/></svg>").arg(ThemeManager::AccentColor).toLatin1();
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return QIcon(pixmap);
}

QWidget* createTopicBar()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("topicBar"));
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(4);

    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("topicLabel"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true);
    layout->addWidget(label, 1);

    auto* edit = new QPushButton;
    edit->setObjectName(QStringLiteral("editTopicBtn"));
    edit->setFixedSize(24, 24);
    edit->setToolTip(QStringLiteral("Edit topic"));
    edit->setVisible(false);
    edit->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; }QPushButton:hover { background: rgba(128,128,128,0.2); "
        "border-radius: 4px; }"));
    edit->setIcon(editTopicIcon());
    edit->setIconSize(QSize(24, 24));
    layout->addWidget(edit, 0);
    return bar;
}

ChatView* createChatView()
{
    auto* view = new ChatView;
    view->setReadOnly(true);
    view->setOpenExternalLinks(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Window, Qt::white);
    view->setPalette(palette);
    view->setAutoFillBackground(true);
    // A chat view offers no context menu of its own.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, view, [](const QPoint&) {});
    return view;
}

} // namespace

QWidget* MainWindow::createChannelTab(const QString&, bool isChannel)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (isChannel)
        layout->addWidget(createTopicBar(), 0);
    layout->addWidget(createChatView(), 1);
    return page;
}

void MainWindow::createServerTab()
{
    QWidget* page = createChannelTab(ServerTab, false);
    TabInfo record;
    record.widget = page;
    record.chatView = page->findChild<ChatView*>();
    tabs.insert(ServerTab, record);

    const int index = tabWidget->addTab(page, ServerTab);
    tabWidget->setTabToolTip(index, ServerTab);

    currentTabName = ServerTab;
    inputLine->setPlaceholderText(QStringLiteral("Type a command..."));
    userList->setVisible(false);
    emojiButton->setVisible(false);
    userListShouldBeVisible = false;

    adjustSplitterToRatio();
    updateNickCompletionModel();
    addCloseButtonToAllTabs();
    applyChatBackground();
}

MainWindow::TabInfo& MainWindow::openTab(const QString& name, bool isChannel)
{
    QWidget* page = createChannelTab(name, isChannel);
    TabInfo record;
    record.widget = page;
    record.chatView = page->findChild<ChatView*>();

    if (isChannel) {
        record.topicBar = page->findChild<QWidget*>(QStringLiteral("topicBar"));
        record.topicLabel = page->findChild<QLabel*>(QStringLiteral("topicLabel"));
        record.editTopicBtn = page->findChild<QPushButton*>(QStringLiteral("editTopicBtn"));
        connect(record.editTopicBtn, &QPushButton::clicked, this, [this, name] { editTopic(name); });
    } else if (isPrivateName(name)) {
        record.peerNick = name;
        const QString lower = name.toLower();
        if (!watchedNicks.contains(lower)) {
            connection->sendWatch(name, true);
            watchedNicks.insert(lower);
        }
    }

    auto it = tabs.insert(name, record);
    const int index = tabWidget->addTab(page, name);
    // A tooltip renders anything tag-like as rich text; a name from the
    // server is shown as the text it is.
    tabWidget->setTabToolTip(index, Qt::mightBeRichText(name) ? Qt::convertFromPlainText(name) : name);

    applyChatBackground();
    return it.value();
}

void MainWindow::onTabChanged(int index)
{
    if (index < 0)
        return;

    if (!currentTabName.isEmpty())
        tabInputHistory[currentTabName] = inputLine->text();

    const QString name = tabWidget->tabText(index);
    currentTabName = name;

    auto record = tabs.find(name);
    if (record != tabs.end() && record->highlighted) {
        record->highlighted = false;
        tabBar->unhighlightTab(tabWidget->currentIndex());
    }

    const bool isChannel = isChannelName(name);
    const bool isChat = isChannel || isPrivateName(name);
    updateUserListVisibility(isChannel);
    emojiButton->setVisible(isChat);

    if (name == ListTab)
        bottomStack->setCurrentWidget(channelSearchEdit);
    else
        bottomStack->setCurrentIndex(0);

    inputLine->setPlaceholderText(name == ServerTab ? QStringLiteral("Type a command...")
                                                    : QStringLiteral("Type a message..."));

    userList->clear();
    if (isChannel) {
        const auto users = channelUsers.constFind(name);
        if (users != channelUsers.constEnd())
            userList->addItems(*users);
    }

    record = tabs.find(name);
    if (isChannel && record != tabs.end() && record->topicBar) {
        record->topicBar->setVisible(true);
        updateTopicLabel(name);
        updateTopicEditButton(name);
    }

    updateNickCompletionModel();
    updateOwnUserAppearance();

    inputLine->setText(tabInputHistory.value(currentTabName));

    addCloseButtonToAllTabs();
    QTimer::singleShot(0, this, [this] { adjustSplitterToRatio(); });
}

void MainWindow::closeTab(int index)
{
    if (index < 0)
        return;
    const QString name = tabWidget->tabText(index);
    if (name == ServerTab)
        return;

    if (isPrivateName(name)) {
        const QString lower = name.toLower();
        if (watchedNicks.contains(lower)) {
            connection->sendWatch(name, false);
            watchedNicks.remove(lower);
        }
    }

    if (isChannelName(name) && connection->isConnected()) {
        connection->partChannel(name);
        appendMessageToTab(ServerTab, QStringLiteral("*** You left %1").arg(name), QString(), false);
    }

    if (name == ListTab) {
        channelListWidget = nullptr;
        listInfoLabel = nullptr;
        dropPendingListRows();
    }

    // The page is not reused; without this a closed tab's whole chat would
    // stay in memory, hidden, for the life of the window.
    QWidget* page = tabWidget->widget(index);
    tabWidget->removeTab(index);
    if (page)
        page->deleteLater();

    tabs.remove(name);
    tabInputHistory.remove(name);
    channelTopics.remove(name);
    channelUsers.remove(name);
}

void MainWindow::closeCurrentTabUnlessServer()
{
    const int index = tabWidget->currentIndex();
    if (currentTabName != ServerTab && index >= 0)
        closeTab(index);
}

// Every tab keeps its button; only a missing button is made and only a
// changed colour restyled. Replacing all of them re-lays the tab bar out once
// per tab, so a server that opens many tabs would stall the window.
void MainWindow::addCloseButtonToAllTabs()
{
    const int active = tabWidget->currentIndex();
    for (int i = 0; i < tabBar->count(); ++i) {
        const QString colour = i == active ? QStringLiteral("#FFFFFF") : QStringLiteral("#999999");
        auto* button = qobject_cast<QPushButton*>(tabBar->tabButton(i, QTabBar::LeftSide));
        if (!button) {
            button = new QPushButton(QString(QChar(0x00D7)));
            button->setFixedSize(20, 20);
            button->setFlat(true);
            button->setCursor(Qt::ArrowCursor);
            // Tabs move when others close, so the button looks its tab up when clicked.
            connect(button, &QPushButton::clicked, this, [this, button] {
                for (int t = 0; t < tabBar->count(); ++t) {
                    if (tabBar->tabButton(t, QTabBar::LeftSide) == button) {
                        closeTab(t);
                        return;
                    }
                }
            });
            tabBar->setTabButton(i, QTabBar::LeftSide, button);
        }
        const QString sheet = QStringLiteral(
            "QPushButton {  background: transparent;  border: none;  font-size: 16px;  "
            "font-weight: bold;  color: %1;  padding: 0px;}QPushButton:hover {  "
            "background: rgba(0,0,0,0.1);  border-radius: 4px;}").arg(colour);
        if (button->styleSheet() != sheet)
            button->setStyleSheet(sheet);
    }
}

void MainWindow::onTabContextMenu(const QPoint& pos)
{
    const int index = tabBar->tabAt(pos);
    if (index < 0)
        return;
    const QString name = tabWidget->tabText(index);
    if (name == ServerTab || name == ListTab)
        return;

    QMenu menu;
    QAction* close = menu.addAction(QStringLiteral("Close"));
    QAction* autojoin = menu.addAction(QStringLiteral("Autojoin on connect"));
    autojoin->setCheckable(true);
    autojoin->setChecked(favoriteChannels.contains(name));

    QWidget* page = tabWidget->widget(index);
    QAction* chosen = menu.exec(tabBar->mapToGlobal(pos));
    // Events keep arriving while the menu is open and may move the tab.
    if (chosen == close)
        closeTab(tabWidget->indexOf(page));
    else if (chosen == autojoin)
        setChannelAutojoin(name, !favoriteChannels.contains(name));
}
