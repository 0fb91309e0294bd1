#include "MainWindow.h"

#include "ChatLog.h"
#include "ChatView.h"
#include "HeapTrimmer.h"
#include "HighlightTabBar.h"
#include "IRCConnection.h"
#include "IrcName.h"
#include "MyTabWidget.h"
#include "RichText.h"
#include "ThemeManager.h"
#include "UserListUpdater.h"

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

const QString CloseButtonName = QStringLiteral("tabCloseButton");
constexpr char OnCurrentTabProperty[] = "onCurrentTab";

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

QWidget* createTopicBar(const QIcon& editIcon)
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
    edit->setIcon(editIcon);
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
    if (isChannel) {
        // Drawing the pencil costs more than building the rest of the bar.
        if (topicEditIcon.isNull())
            topicEditIcon = editTopicIcon();
        layout->addWidget(createTopicBar(topicEditIcon), 0);
    }
    layout->addWidget(createChatView(), 1);
    return page;
}

MainWindow::TabInfo& MainWindow::addTabPage(const QString& key, const TabInfo& record)
{
    auto it = tabs.insert(key, record);
    // Known before the tab is added: adding the first tab makes it current.
    tabKeyByPage.insert(record.widget, key);
    if (record.kind == TabKind::Channel || record.kind == TabKind::Private)
        tabKeyByFoldedName.insert(IrcName::fold(key), key);
    const QString title = tabTitle(key);
    const int index = tabWidget->addTab(record.widget, tabBarText(title));
    // A name from the server is shown as the text it is.
    tabWidget->setTabToolTip(index, literalToolTip(title));
    return it.value();
}

QString MainWindow::tabKeyAt(int index) const
{
    return tabKeyByPage.value(tabWidget->widget(index));
}

// Lines nearly always name a tab as it is spelled: only the others cost a fold.
QString MainWindow::tabKey(const QString& name) const
{
    if (tabs.contains(name))
        return name;
    return tabKeyByFoldedName.value(IrcName::fold(name), name);
}

void MainWindow::createServerTab()
{
    QWidget* page = createChannelTab(ServerTab, false);
    TabInfo record;
    record.kind = TabKind::Server;
    record.widget = page;
    record.chatView = page->findChild<ChatView*>();
    addTabPage(ServerTab, record);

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
    record.kind = isChannel ? TabKind::Channel : TabKind::Private;
    record.widget = page;
    record.chatView = page->findChild<ChatView*>();

    if (isChannel) {
        record.topicBar = page->findChild<QWidget*>(QStringLiteral("topicBar"));
        record.topicLabel = page->findChild<QLabel*>(QStringLiteral("topicLabel"));
        record.editTopicBtn = page->findChild<QPushButton*>(QStringLiteral("editTopicBtn"));
        connect(record.editTopicBtn, &QPushButton::clicked, this, [this, name] { editTopic(name); });
    } else {
        record.peerNick = name;
        const QString folded = IrcName::fold(name);
        if (!watchedNicks.contains(folded)) {
            connection->sendWatch(name, true);
            watchedNicks.insert(folded);
        }
    }

    TabInfo& added = addTabPage(name, record);
    applyChatBackground(added.chatView);
    return added;
}

void MainWindow::onTabChanged(int index)
{
    if (index < 0)
        return;

    if (!currentTabName.isEmpty())
        tabInputHistory[currentTabName] = inputLine->text();

    const QString name = tabKeyAt(index);
    currentTabName = name;

    auto record = tabs.find(name);
    const TabKind kind = record != tabs.end() ? record->kind : TabKind::Private;
    if (record != tabs.end() && record->highlighted) {
        record->highlighted = false;
        tabBar->unhighlightTab(tabWidget->currentIndex());
    }

    const bool isChannel = kind == TabKind::Channel;
    const bool isChat = isChannel || kind == TabKind::Private;
    updateUserListVisibility(isChannel);
    emojiButton->setVisible(isChat);

    if (kind == TabKind::List)
        bottomStack->setCurrentWidget(channelSearchEdit);
    else
        bottomStack->setCurrentIndex(0);

    inputLine->setPlaceholderText(kind == TabKind::Server ? QStringLiteral("Type a command...")
                                                          : QStringLiteral("Type a message..."));

    const auto users = isChannel ? channelUsers.constFind(name) : channelUsers.constEnd();
    userListUpdater->show(users != channelUsers.constEnd() ? users->entries() : QStringList());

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
    focusBottomRow();
    QTimer::singleShot(0, this, [this] { adjustSplitterToRatio(); });
}

// The keys go where the current tab takes text: its input line, or the
// channel list's search field. Only what the user chose changes the tab
// (a tab that someone else's line opens stays in the background), so the
// keys follow the user here.
void MainWindow::focusBottomRow()
{
    QWidget* target = bottomStack->currentWidget() == channelSearchEdit ? channelSearchEdit : inputLine;
    target->setFocus(Qt::OtherFocusReason);
}

void MainWindow::closeTab(int index)
{
    if (index < 0)
        return;
    const QString name = tabKeyAt(index);
    const TabKind kind = tabs.value(name).kind;
    if (kind == TabKind::Server)
        return;

    if (kind == TabKind::Private) {
        const QString folded = IrcName::fold(name);
        if (watchedNicks.contains(folded)) {
            connection->sendWatch(name, false);
            watchedNicks.remove(folded);
        }
    }

    if (kind == TabKind::Channel && connection->isConnected()) {
        ownChannels.insert(IrcName::fold(name), Membership::Leaving);
        connection->partChannel(name);
        appendMessageToTab(ServerTab, QStringLiteral("*** You left %1").arg(name), QString(), false);
    }

    if (kind == TabKind::List) {
        channelListWidget = nullptr;
        listInfoLabel = nullptr;
        dropPendingListRows();
    }

    removeTabPage(index);
}

void MainWindow::removeTabPage(int index)
{
    const QString key = tabKeyAt(index);
    QWidget* page = tabWidget->widget(index);
    // Removing the current tab makes another current, which still finds
    // this one's record.
    tabWidget->removeTab(index);
    // That tab was made current while the bar still kept its highlights
    // under the old places; its blinking ends only now that they moved.
    const int current = tabWidget->currentIndex();
    if (current >= 0 && !tabs.value(tabKeyAt(current)).highlighted)
        tabBar->unhighlightTab(current);
    // The page is not reused; without this a closed tab's whole chat would
    // stay in memory, hidden, for the life of the window.
    if (page)
        page->deleteLater();
    // A long chat frees much memory, which goes back to the system once the
    // page is gone.
    heapTrimmer->schedule();

    tabKeyByPage.remove(page);
    forgetFoldedTabKey(key);
    tabs.remove(key);
    tabInputHistory.remove(key);
    channelTopics.remove(key);
    channelUsers.remove(key);
}

void MainWindow::forgetFoldedTabKey(const QString& key)
{
    const auto entry = tabKeyByFoldedName.constFind(IrcName::fold(key));
    if (entry != tabKeyByFoldedName.cend() && *entry == key)
        tabKeyByFoldedName.erase(entry);
}

void MainWindow::rekeyPrivateChat(const QString& from, const QString& to)
{
    TabInfo info = tabs.take(from);
    info.peerNick = to;
    forgetFoldedTabKey(from);
    tabs.insert(to, info);
    tabKeyByPage.insert(info.widget, to);
    tabKeyByFoldedName.insert(IrcName::fold(to), to);
    const int index = tabWidget->indexOf(info.widget);
    if (index >= 0)
        tabWidget->setTabText(index, tabBarText(to));
    if (tabInputHistory.contains(from))
        tabInputHistory.insert(to, tabInputHistory.take(from));
    if (currentTabName == from)
        currentTabName = to;
}

// Two tabs cannot share a name: the chat that was renamed joins the one that
// has the name already. Its rows follow that tab's rows, its unsent text
// follows that tab's, and it closes.
void MainWindow::mergePrivateChat(const QString& from, const QString& into)
{
    const TabInfo gone = tabs.value(from);
    TabInfo& kept = tabs[into];
    if (gone.table) {
        if (!kept.table)
            kept.table = new ChatLog(kept.chatView, gone.table->columns());
        kept.table->appendRowsOf(*gone.table);
    }

    auto draftOf = [this](const QString& key) {
        return currentTabName == key ? inputLine->text() : tabInputHistory.value(key);
    };
    const QString keptDraft = draftOf(into);
    const QString goneDraft = draftOf(from);
    const QString draft = keptDraft.isEmpty() || goneDraft.isEmpty()
        ? keptDraft + goneDraft
        : keptDraft + QLatin1Char(' ') + goneDraft;
    tabInputHistory.insert(into, draft);
    if (currentTabName == into)
        inputLine->setText(draft);
    else if (currentTabName == from)
        tabWidget->setCurrentWidget(kept.widget);

    removeTabPage(tabWidget->indexOf(gone.widget));
    if (gone.highlighted)
        highlightTab(into);
}

void MainWindow::closeCurrentTabUnlessServer()
{
    const int index = tabWidget->currentIndex();
    if (currentTabName != ServerTab && index >= 0)
        closeTab(index);
}

QPushButton* MainWindow::makeCloseButton()
{
    // Styled inside the bar, the button is polished once, when shown, not
    // again when it moves into the bar.
    auto* button = new QPushButton(QString(QChar(0x00D7)), tabBar);
    button->setObjectName(CloseButtonName);
    button->setFixedSize(20, 20);
    button->setFlat(true);
    button->setCursor(Qt::ArrowCursor);
    // Tabs move when others close, so the button looks its tab up when clicked.
    connect(button, &QPushButton::clicked, this, [this, button] {
        const int index = tabBar->tabOfCloseButton(button);
        if (index >= 0)
            closeTab(index);
    });
    return button;
}

// White on the current tab, which is drawn on the accent colour; grey
// elsewhere. The rules stand once in the tab widget's sheet: a sheet of a
// button's own is parsed again for each new tab.
QString MainWindow::closeButtonSheet()
{
    return QStringLiteral(
               "QTabBar QPushButton#%1 {  background: transparent;  border: none;  font-size: 16px;  "
               "font-weight: bold;  color: #999999;  padding: 0px;}"
               "QTabBar QPushButton#%1[%2=\"true\"] {  color: #FFFFFF;}"
               "QTabBar QPushButton#%1:hover {  background: rgba(0,0,0,0.1);  border-radius: 4px;}")
        .arg(CloseButtonName, QLatin1String(OnCurrentTabProperty));
}

void MainWindow::styleCloseButton(QPushButton* button, bool onCurrentTab)
{
    button->setProperty(OnCurrentTabProperty, onCurrentTab);
    // A rule chosen by a property is looked up again only on a new polish.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

// Every tab keeps its button, and a new tab costs only its own: tabs are
// added at the end, so only the last ones can lack a button, and only the
// buttons of the tab that was current and of the one that is now change
// colour. Visiting every tab for each new one made a server that opens many
// tabs stall the window.
void MainWindow::addCloseButtonToAllTabs()
{
    // "Server" never closes, and shows no button that would do nothing.
    for (int i = tabBar->count() - 1; i >= 0 && !tabBar->closeButton(i); --i) {
        if (tabKeyAt(i) == ServerTab)
            tabBar->setWithoutCloseButton(i);
        else
            tabBar->setCloseButton(i, makeCloseButton());
    }

    auto* current = qobject_cast<QPushButton*>(tabBar->closeButton(tabWidget->currentIndex()));
    if (current == whiteCloseButton)
        return;
    if (whiteCloseButton)
        styleCloseButton(whiteCloseButton, false);
    if (current)
        styleCloseButton(current, true);
    whiteCloseButton = current;
}

void MainWindow::onTabContextMenu(const QPoint& pos)
{
    const int index = tabBar->tabAt(pos);
    if (index < 0)
        return;
    const QString name = tabKeyAt(index);
    const TabKind kind = tabs.value(name).kind;
    if (kind == TabKind::Server || kind == TabKind::List)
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
