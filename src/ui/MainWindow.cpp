/*
 * Builds the window's frame and ties it to the IRC engine. The constructor creates the widgets
 * through setupUI, then applies the theme, adds the menu bar and the first tab, loads the
 * preferences, and only then lets the engine's signals in through connectEngine. From there on
 * everything runs on signals: typed lines leave the input line for onSendInput, and what the
 * server sends comes back through the slots wired in connectEngine. Both sides share the widget
 * pointers that setupUI stores in the members, so setupUI has to run before anything that uses
 * them.
 */
#include "MainWindow.h"

#include "Emoji.h"
#include "HeapTrimmer.h"
#include "HighlightTabBar.h"
#include "IRCConnection.h"
#include "MyTabWidget.h"
#include "NickCompleter.h"
#include "UserListUpdater.h"

#include <QCompleter>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

// The icons live in a static library, whose resources the linker would drop.
static void initResources()
{
    // The macro declares a function of the resource file, so it has to be expanded outside any
    // namespace; hence a plain global function rather than a line in the constructor's own code.
    Q_INIT_RESOURCE(icons);
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , connection(new IRCConnection(this))
    , heapTrimmer(new HeapTrimmer(this))
{
    // Until the resources are registered, a path under ":/" loads as a null icon or pixmap, so
    // this goes ahead of all code that might ask for one.
    initResources();
    setupUI();

    currentTheme = QStringLiteral("light");
    applyTheme(currentTheme);

    setupMenuBar();
    createServerTab();
    whoisTargetTab = ServerTab;
    loadPreferences();

    // The engine exists since the initialiser list, but its signals are let in only now, with the
    // widgets, the first tab and the preferences in place, so no engine handler runs on a
    // half-built window.
    connectEngine();

    resize(1280, 720);
    setWindowTitle(QStringLiteral("Velkoro"));

    // The dialog opens once the window is on screen, on the first loop turn.
    QTimer::singleShot(0, this, [this] { showConnectDialog(); });

    updateStatusBar();
    initSystemTray();
}

// The engine, a child of the window, says QUIT in its own destructor.
MainWindow::~MainWindow() = default;

// Most widgets are created without a parent: adding them to a layout, the splitter or the stack
// hands them to a parent, which deletes them. The completer and the shortcut sit in no layout and
// so get the window as parent.
void MainWindow::setupUI()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    splitter = new QSplitter(Qt::Horizontal);
    splitter->setHandleWidth(8);
    layout->addWidget(splitter);

    tabWidget = new MyTabWidget;
    tabBar = new HighlightTabBar;
    // The bar is handed over while the tab widget is still empty; QTabWidget wants its tab bar
    // replaced before the first page is added.
    tabWidget->setPublicTabBar(tabBar);
    tabBar->setExpanding(true);
    tabBar->setTheme(currentTheme);
    connect(tabBar, &QTabBar::tabBarDoubleClicked, this, &MainWindow::closeTab); // "Server" stays
    // Qt's own close buttons stay off, since HighlightTabBar carries and places the buttons given
    // to it by setCloseButton.
    tabWidget->setTabsClosable(false);
    // QTabWidget also emits currentChanged when its first page becomes current, so onTabChanged
    // can already run during the constructor, before connectEngine.
    connect(tabWidget, &QTabWidget::currentChanged, this, &MainWindow::onTabChanged);
    // Without this policy customContextMenuRequested is not emitted. The position it reports is in
    // the tab bar's own coordinates.
    tabBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tabBar, &QWidget::customContextMenuRequested, this, &MainWindow::onTabContextMenu);
    splitter->addWidget(tabWidget);

    userList = new QListWidget;
    userListUpdater = new UserListUpdater(userList);
    connect(userListUpdater, &UserListUpdater::rebuilt, this, &MainWindow::updateOwnUserAppearance);
    userList->setMinimumWidth(100);
    // Every member row has the same height; without this a big channel's list
    // measures all its rows again after each change.
    userList->setUniformItemSizes(true);
    userList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(userList, &QWidget::customContextMenuRequested, this, &MainWindow::showUserContextMenu);
    connect(userList, &QListWidget::itemDoubleClicked, this, &MainWindow::onUserDoubleClicked);
    splitter->addWidget(userList);
    adjustSplitterToRatio();

    // Two pages share this strip, the input row and the channel search, and one shows at a time.
    // The cap of 40 pixels leaves room for the taller, whose line grows to 36.
    bottomStack = new QStackedWidget;
    bottomStack->setMaximumHeight(40);

    auto* inputRow = new QWidget;
    auto* inputLayout = new QHBoxLayout(inputRow);
    // With margins of, say, 10 pixels above and below, a line of at least 30 would need 50 and not
    // fit the stack's cap of 40.
    inputLayout->setContentsMargins(0, 0, 0, 0);
    inputLayout->setSpacing(2);

    inputLine = new QLineEdit;
    inputLine->setPlaceholderText(QStringLiteral("Type a message..."));
    inputLine->setMinimumHeight(30);
    inputLine->setMaximumHeight(36);
    inputLine->setStyleSheet(QStringLiteral("QLineEdit { padding: 4px 8px; }"));
    connect(inputLine, &QLineEdit::returnPressed, this, &MainWindow::onSendInput);
    inputLayout->addWidget(inputLine);

    emojiButton = new QPushButton(QString::fromUtf8("\xF0\x9F\x98\x8A"));
    emojiButton->setFont(Emoji::font(emojiButton->font()));
    emojiButton->setFixedSize(36, 30);
    emojiButton->setToolTip(QStringLiteral("Insert emoji"));
    emojiButton->setVisible(false);
    emojiButton->setCursor(Qt::PointingHandCursor);
    // A click must leave the focus, and with it the selection the pick
    // replaces, in the input line.
    emojiButton->setFocusPolicy(Qt::NoFocus);
    emojiButton->setStyleSheet(QStringLiteral(
        "QPushButton { background: transparent; border: none; font-size: 18px; padding: 0px; "
        "margin: 0px; }QPushButton:hover { background: rgba(128,128,128,0.2); border-radius: 4px; }"));
    connect(emojiButton, &QPushButton::clicked, this, &MainWindow::toggleEmojiPicker);
    inputLayout->addWidget(emojiButton);

    bottomStack->addWidget(inputRow);

    channelSearchEdit = new QLineEdit;
    channelSearchEdit->setPlaceholderText(QStringLiteral("Search channels..."));
    channelSearchEdit->setMaximumHeight(28);
    connect(channelSearchEdit, &QLineEdit::textChanged, this, &MainWindow::filterChannelList);
    bottomStack->addWidget(channelSearchEdit);

    bottomStack->setCurrentWidget(inputRow);
    layout->addWidget(bottomStack);

    // The window owns the completer; setCompleter does not take it over, so the input line only
    // refers to it.
    nickCompleter = new NickCompleter(this);
    nickCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    nickCompleter->setCompletionMode(QCompleter::PopupCompletion);
    inputLine->setCompleter(nickCompleter);

    // The platform's close key, such as Cmd+W on macOS, closes a tab here instead of the window.
    // The window-wide context lets it work whichever child has the focus.
    auto* closeShortcut = new QShortcut(QKeySequence::Close, this);
    closeShortcut->setContext(Qt::WindowShortcut);
    connect(closeShortcut, &QShortcut::activated, this, &MainWindow::closeCurrentTabUnlessServer);

    setCentralWidget(central);

    connectionStateLabel = new QLabel;
    connectionStateLabel->setTextFormat(Qt::PlainText); // the nick is the server's
    statusBar()->addPermanentWidget(connectionStateLabel);
}

// Call this once: a second call would connect every signal twice, and each message would be
// handled twice. The engine, as a child of the window, lives in the same thread, so these are
// direct calls: a slot finishes before the engine's emit returns.
void MainWindow::connectEngine()
{
    connect(connection, &IRCConnection::connected, this, &MainWindow::onConnected);
    connect(connection, &IRCConnection::registered, this, &MainWindow::onRegistered);
    connect(connection, &IRCConnection::disconnected, this, &MainWindow::onDisconnected);
    connect(connection, &IRCConnection::errorOccurred, this, &MainWindow::onError);
    connect(connection, &IRCConnection::connectionFailed, this, &MainWindow::onConnectionFailed);
    connect(connection, &IRCConnection::rawMessageReceived, this, &MainWindow::onRawMessage);
    connect(connection, &IRCConnection::serverMessage, this, &MainWindow::onServerMessage);
    connect(connection, &IRCConnection::privmsgReceived, this, &MainWindow::onPrivmsg);
    connect(connection, &IRCConnection::joinReceived, this, &MainWindow::onJoin);
    connect(connection, &IRCConnection::partReceived, this, &MainWindow::onPart);
    connect(connection, &IRCConnection::nickChanged, this, &MainWindow::onNick);
    connect(connection, &IRCConnection::nickChangeRefused, this, &MainWindow::onNickChangeRefused);
    connect(connection, &IRCConnection::namesList, this, &MainWindow::onNames);
    connect(connection, &IRCConnection::namesListFinished, this, &MainWindow::onNamesFinished);
    connect(connection, &IRCConnection::topicReceived, this, &MainWindow::onTopic);
    connect(connection, &IRCConnection::topicChanged, this, &MainWindow::onTopicChanged);
    connect(connection, &IRCConnection::quitReceived, this, &MainWindow::onQuit);
    connect(connection, &IRCConnection::kickReceived, this, &MainWindow::onKick);
    connect(connection, &IRCConnection::listStartReceived, this, &MainWindow::onListStart);
    connect(connection, &IRCConnection::listChannelReceived, this, &MainWindow::onListChannel);
    connect(connection, &IRCConnection::listEndReceived, this, &MainWindow::onListEnd);
    connect(connection, &IRCConnection::listInfoReceived, this, &MainWindow::onListInfo);
    // A WHOIS answer arrives in pieces, each its own signal naming the nick; WhoInfo holds what
    // has been collected for one.
    connect(connection, &IRCConnection::whoisUserReceived, this, &MainWindow::onWhoisUser);
    connect(connection, &IRCConnection::whoisServerReceived, this, &MainWindow::onWhoisServer);
    connect(connection, &IRCConnection::whoisOperatorReceived, this, &MainWindow::onWhoisOperator);
    connect(connection, &IRCConnection::whoisIdleReceived, this, &MainWindow::onWhoisIdle);
    connect(connection, &IRCConnection::whoisChannelsReceived, this, &MainWindow::onWhoisChannels);
    connect(connection, &IRCConnection::whoisEndReceived, this, &MainWindow::onWhoisEnd);
    connect(connection, &IRCConnection::whoisAwayReceived, this, &MainWindow::onWhoisAway);
    connect(connection, &IRCConnection::watchStatus, this, &MainWindow::onWatchStatus);
    // The pending nick is cleared last, so both refreshes still run with the request on record.
    connect(connection, &IRCConnection::ownNickChanged, this, [this](const QString&) {
        updateStatusBar();
        updateOwnUserAppearance();
        pendingNewNick.clear();
    });
}
