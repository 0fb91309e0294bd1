// The topic bar of channel tabs: the rendered topic, the operator-only edit
// button, and the edit that sends TOPIC.

#include "EditTopicDialog.h"
#include "Gestures.h"
#include "IrcServerFixture.h"
#include "IrcTestClient.h"
#include "Looks.h"
#include "ModalAnswerer.h"
#include "PanelHarness.h"
#include "RichText.h"

#include <QMessageBox>
#include <QScreen>
#include <QTextEdit>
#include <QtTest>

// Checks a channel's topic in both directions: lines from the server must reach the label, the
// stored topic, the chat rows and the edit button, and an accepted edit must leave as a TOPIC
// line. Each test starts with a PanelHarness logged in as bob; its server member plays the other
// side and probe() reads the window. Lines are handled in the event loop, so a test waits with a
// QTRY macro for one effect and then compares the related ones directly. Dialogs are answered
// while the call that opened them is still running, so their answers are queued on a ModalAnswerer
// beforehand.
class TestTopicBar : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void topicFromServerIsRendered();
    void topicChangedBySomeoneElse_data();
    void topicChangedBySomeoneElse();
    void topicChangeOutsideOpenChannels_data();
    void topicChangeOutsideOpenChannels();
    void ownTopicChangeCallsForNoAttention();
    void editButtonFollowsOperatorMark_data();
    void editButtonFollowsOperatorMark();
    void editButtonFollowsOwnNickChange();
    void editNeedsConnectionAndOperator_data();
    void editNeedsConnectionAndOperator();
    void acceptedEditSendsTopic_data();
    void acceptedEditSendsTopic();
    void overlongTopicComesBackToTheEditor();
    void tabClosedWhileEditing();
    void tabsWithoutTopicBar();
    void editOnRealServer_data();
    void editOnRealServer();
    void screenshotOfChannel();
    void emojiInColour_data();
    void emojiInColour();

private:
    // Made anew for each test; editOnRealServer() replaces it with one connected to a real server.
    std::unique_ptr<PanelHarness> h;
};

void TestTopicBar::init()
{
    h = std::make_unique<PanelHarness>();
    QVERIFY(h->start("bob"));
}

void TestTopicBar::cleanup()
{
    h.reset();
}

void TestTopicBar::topicFromServerIsRendered()
{
    QVERIFY(h->joinWithNames("#room", "bob"));
    // The literals are split because a hex escape takes in every hex digit that follows: "\x034"
    // or "\x02B" would be read as a single longer escape, not as a code followed by text.
    const QString topic = QStringLiteral("\x02" "Bold\x02 \x03" "4red\x03 see https://example.org");
    h->server.sendLine(":srv 332 bob #room :" + topic);

    // Fetched once and read again after each change, so the test also relies on the label being
    // updated in place, not replaced.
    QLabel* label = h->probe().tab("#room").topicLabel;
    // The stored topic keeps the raw codes; only the label gets HTML. The label is compared
    // without waiting, so both must change in the same step.
    QTRY_COMPARE(h->probe().channelTopic("#room"), topic);
    QCOMPARE(label->text(), ircTopicToHtml(topic));
    QVERIFY(label->text().contains("<b>Bold</b>"));
    QVERIFY(label->text().contains("href=\"https://example.org\""));

    // An empty 332 clears both copies, and the label ends up with no text at all, not with empty
    // markup.
    h->server.sendLine(":srv 332 bob #room :");
    QTRY_VERIFY(h->probe().channelTopic("#room").isEmpty());
    QVERIFY(label->text().isEmpty());
}

void TestTopicBar::topicChangedBySomeoneElse_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("row");

    QTest::newRow("formatted") << ":alice!u@h TOPIC #room :new \x02words\x02 at https://example.org"
                               << "new \x02words\x02 at https://example.org"
                               << "|*** alice changed the topic to: new words at https://example.org";
    QTest::newRow("one word without colon") << ":alice!u@h TOPIC #room words" << "words"
                                            << "|*** alice changed the topic to: words";
    // The row keeps the space after the colon even though no topic follows.
    QTest::newRow("cleared") << ":alice!u@h TOPIC #room :" << "" << "|*** alice changed the topic to: ";
    // Nick and topic both carry markup. The chat row must show the characters as they came, and
    // the label must match what ircTopicToHtml() makes of them.
    QTest::newRow("markup is text") << ":<b>al</b>!u@h TOPIC #room :<img src=x><b>big</b>"
                                    << "<img src=x><b>big</b>"
                                    << "|*** <b>al</b> changed the topic to: <img src=x><b>big</b>";
}

// The topic bar shows the new topic as a 332 reply would, and the channel
// says who changed it, in plain text.
void TestTopicBar::topicChangedBySomeoneElse()
{
    QFETCH(QString, line);
    QFETCH(QString, topic);
    QFETCH(QString, row);

    QVERIFY(h->joinWithNames("#room", "bob alice"));
    // A topic has to be there first: without it the "cleared" row would find an empty label
    // whether or not the change was handled.
    h->server.sendLine(":srv 332 bob #room :Old topic");
    QLabel* label = h->probe().tab("#room").topicLabel;
    QTRY_COMPARE(label->text(), ircTopicToHtml("Old topic"));
    // The result is dropped on purpose; the call uses up the lines sent so far, so the last check
    // sees only what the TOPIC line caused.
    h->linesSentUntilNow(); // the join's NAMES

    h->server.sendLine(line);
    QTRY_COMPARE(h->probe().rows("#room").last(), row);
    QCOMPARE(h->probe().channelTopic("#room"), topic);
    // A cleared topic must give an empty label, so ircTopicToHtml() is not asked for the expected
    // text in that case.
    QCOMPARE(label->text(), topic.isEmpty() ? QString() : ircTopicToHtml(topic));
    QCOMPARE(h->probe().chat("#room").formatAt(h->probe().chat("#room").count(), 2).foreground().color(),
             QColor(136, 136, 136));
    // The change is taken from the line itself: the client sends nothing in answer, such as a
    // query for the topic.
    QCOMPARE(h->linesSentUntilNow(), QStringList{});
}

void TestTopicBar::topicChangeOutsideOpenChannels_data()
{
    // The targets differ in what the window has under that name: no tab at all, a private chat,
    // and the server tab. A lookup by tab name alone would find the last two.
    QTest::addColumn<QString>("target");
    QTest::newRow("a channel not joined") << "#elsewhere";
    QTest::newRow("a private chat's name") << "alice";
    QTest::newRow("the server tab's title") << "Server";
}

// Such a line opens no tab, writes no row and stores no topic; the next
// one for an open channel is taken as usual.
void TestTopicBar::topicChangeOutsideOpenChannels()
{
    QFETCH(QString, target);
    QVERIFY(h->joinWithNames("#room", "bob alice"));
    // Opens the private chat, so that "alice" is the name of an existing tab when the TOPIC line
    // for it arrives.
    h->server.sendLine(":alice!u@h PRIVMSG bob :hi");
    QTRY_VERIFY(h->probe().hasTab("alice"));
    const QStringList tabs = h->probe().tabNames();
    const QStringList privateRows = h->probe().rows("alice");
    const QStringList serverRows = h->probe().rows("Server");

    h->server.sendLine(":alice!u@h TOPIC " + target + " :not for us");
    // Serves as a marker as well: lines are handled in order, so once this topic shows, the line
    // before it has been dealt with and its lack of effect can be checked without a delay.
    h->server.sendLine(":alice!u@h TOPIC #room :after it");
    QTRY_COMPARE(h->probe().channelTopic("#room"), QStringLiteral("after it"));
    QCOMPARE(h->probe().tabNames(), tabs);
    QCOMPARE(h->probe().rows("alice"), privateRows);
    QCOMPARE(h->probe().rows("Server"), serverRows);
    QVERIFY(h->probe().channelTopic(target).isEmpty());
}

// The server tells the user's own change back: the row says so, but the
// tab does not blink for it.
void TestTopicBar::ownTopicChangeCallsForNoAttention()
{
    QVERIFY(h->joinWithNames("#room", "@bob alice"));
    QVERIFY(h->joinWithNames("#other", "bob"));
    // Puts #room in the background, the state in which a call for attention would show on its tab.
    h->probe().makeCurrent("#other");
    h->server.sendLine(":bob!u@h TOPIC #room :set by bob");
    QTRY_COMPARE(h->probe().rows("#room").last(), QStringLiteral("|*** bob changed the topic to: set by bob"));
    QVERIFY(!h->probe().tab("#room").highlighted);

    // Someone else naming the user does call for it.
    h->server.sendLine(":alice!u@h TOPIC #room :ask bob");
    // The topic contains the user's nick and comes from another user; those two facts together set
    // it apart from the change above.
    QTRY_COMPARE(h->probe().channelTopic("#room"), QStringLiteral("ask bob"));
    QVERIFY(h->probe().tab("#room").highlighted);
}

void TestTopicBar::editButtonFollowsOperatorMark_data()
{
    QTest::addColumn<QString>("ownEntry");
    QTest::addColumn<bool>("visible");

    QTest::newRow("@ operator") << "@bob" << true;
    QTest::newRow("~ owner") << "~bob" << true;
    QTest::newRow("& admin") << "&bob" << true;
    QTest::newRow("% half-operator") << "%bob" << true;
    QTest::newRow("+ voice") << "+bob" << false;
    QTest::newRow("no mark") << "bob" << false;
}

void TestTopicBar::editButtonFollowsOperatorMark()
{
    QFETCH(QString, ownEntry);
    QFETCH(bool, visible);

    QVERIFY(h->joinWithNames("#room", "alice " + ownEntry));
    QPushButton* button = h->probe().tab("#room").editTopicBtn;
    // Waiting for both entries matters in the rows that expect no button: a check made before the
    // names are in could pass for the wrong reason.
    QTRY_COMPARE(h->probe().userList()->count(), 2);
    QCOMPARE(button->isVisible(), visible);

    // A later names reply decides again.
    h->sendNames("#room", visible ? "alice bob" : "alice @bob");
    // The second reply reverses the first: "@bob" is followed by plain "bob" and the button must
    // go, while "+bob" is followed by "@bob" and it must appear.
    QTRY_COMPARE(button->isVisible(), !visible);
}

void TestTopicBar::editButtonFollowsOwnNickChange()
{
    QVERIFY(h->joinWithNames("#room", "@bob alice"));
    QPushButton* button = h->probe().tab("#room").editTopicBtn;
    QTRY_VERIFY(button->isVisible());

    // The renamed entry keeps its mark, and so the button.
    h->server.sendLine(":bob!u@h NICK robert");
    QTRY_COMPARE(h->probe().connection()->currentNick(), QStringLiteral("robert"));
    QVERIFY(button->isVisible());

    // Another user now takes the old nick and gets the operator mark, while the user, now robert,
    // has none. A button that still looked for "bob" would stay visible.
    h->server.sendLine(":alice!u@h NICK bob");
    h->sendNames("#room", "@bob robert");
    QTRY_VERIFY(!button->isVisible());
}

void TestTopicBar::editNeedsConnectionAndOperator_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("ownEntry");
    // An empty title stands for "no window opens".
    QTest::addColumn<QString>("expectedWindow");

    QTest::newRow("disconnected: nothing") << false << "@bob" << QString();
    QTest::newRow("not operator: warning") << true << "+bob" << "Permission denied";
    QTest::newRow("operator: editor") << true << "@bob" << "Edit Topic for #room";
}

void TestTopicBar::editNeedsConnectionAndOperator()
{
    QFETCH(bool, connected);
    QFETCH(QString, ownEntry);
    QFETCH(QString, expectedWindow);

    QVERIFY(h->joinWithNames("#room", ownEntry));
    QTRY_COMPARE(h->probe().userList()->count(), 1);
    h->server.sendLine(":srv 332 bob #room :\x02raw\x02 topic");
    // The topic has to be stored before the editor opens, as its text is compared below.
    QTRY_VERIFY(!h->probe().channelTopic("#room").isEmpty());
    if (!connected) {
        h->probe().connection()->disconnectFromServer();
        QTRY_VERIFY(!h->probe().connection()->isConnected());
    }

    QString title;
    QString text;
    ModalAnswerer answer;
    // Asks for a plain QDialog because either window may come: the warning is a QMessageBox, the
    // editor holds a QTextEdit, and the text is taken from whichever it is. Rejecting it means
    // that no row may send a topic.
    answer.then<QDialog>([&](QDialog* modal) {
        title = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            text = box->text();
        if (auto* editor = modal->findChild<QTextEdit*>())
            text = editor->toPlainText();
        modal->reject();
    });
    // Called directly, not by a click, because the edit button is hidden for a user with only a
    // voice mark.
    h->probe().editTopic("#room");
    // One answer was queued. If it is still pending, no dialog appeared, which is right only for
    // the disconnected row.
    QCOMPARE(answer.pending(), expectedWindow.isEmpty() ? 1 : 0);

    QCOMPARE(title, expectedWindow);
    if (expectedWindow == "Permission denied")
        QCOMPARE(text, QStringLiteral("You must be an operator to change the topic."));
    if (expectedWindow.startsWith("Edit Topic"))
        QCOMPARE(text, QStringLiteral("\x02raw\x02 topic")); // the raw codes reach the editor
    // Without a connection there is no link on which the server could be asked what was sent.
    if (connected)
        QCOMPARE(h->linesSentUntilNow({"TOPIC"}), QStringList{});
}

void TestTopicBar::acceptedEditSendsTopic_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sentLine");
    QTest::addColumn<QString>("stored");

    QTest::newRow("plain") << "New topic" << "TOPIC #room :New topic" << "New topic";
    // A line feed and a CR LF pair each become one space, so "second\r\nthird" turns into "second
    // third" with no double space.
    QTest::newRow("line breaks become spaces")
        << "first line\nsecond\r\nthird" << "TOPIC #room :first line second third"
        << "first line second third";
    QTest::newRow("formatting codes kept") << "\x02" "bold\x02" << "TOPIC #room :\x02" "bold\x02"
                                           << "\x02" "bold\x02";
    // Blanks alone count as empty. The colon in the sent line matters: in IRC, TOPIC with an empty
    // text clears the topic, while TOPIC with the channel alone only asks for it.
    QTest::newRow("empty clears") << "   " << "TOPIC #room :" << "";
}

void TestTopicBar::acceptedEditSendsTopic()
{
    QFETCH(QString, typed);
    QFETCH(QString, sentLine);
    QFETCH(QString, stored);

    QVERIFY(h->joinWithNames("#room", "@bob"));
    h->server.sendLine(":srv 332 bob #room :Old topic");
    QPushButton* button = h->probe().tab("#room").editTopicBtn;
    QTRY_VERIFY(button->isVisible());
    // Drops the lines of the login and the join before the edit.
    h->server.clearLines();

    ModalAnswerer answer;
    // Runs once the editor is open; setPlainText() replaces the old topic that was loaded into it.
    answer.then<EditTopicDialog>([&](EditTopicDialog* editor) {
        editor->findChild<QTextEdit*>()->setPlainText(typed);
        editor->accept();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(answer.allAnswered());

    QCOMPARE(h->linesSentUntilNow({"TOPIC"}), QStringList{sentLine});
    // This test sends no TOPIC line back, so the stored topic and the label are set by the edit
    // itself and do not wait for the server.
    QCOMPARE(h->probe().channelTopic("#room"), stored);
    QLabel* label = h->probe().tab("#room").topicLabel;
    QCOMPARE(label->text(), stored.isEmpty() ? QString() : ircTopicToHtml(stored));
}

// A TOPIC line past 512 bytes gets the user thrown off some servers: it is
// not sent, the user is told, and the editor comes back with the text.
void TestTopicBar::overlongTopicComesBackToTheEditor()
{
    QVERIFY(h->joinWithNames("#room", "@bob"));
    h->server.sendLine(":srv 332 bob #room :Old topic");
    QPushButton* button = h->probe().tab("#room").editTopicBtn;
    QTRY_VERIFY(button->isVisible());
    h->server.clearLines();

    // "TOPIC #room :" and CR LF leave 497 bytes; "é" is two.
    const QString fits = QString(495, QLatin1Char('a')) + QStringLiteral("é");
    // "TOPIC #room :" is 13 bytes and CR LF is 2, so 512 - 15 = 497. The text that fits is 495 + 2
    // = 497 bytes but only 496 characters; this one is 498 bytes and 497 characters, so a limit
    // counted in characters would let it through.
    const QString tooLong = fits + QLatin1Char('b');
    QString shownAgain;
    ModalAnswerer answer;
    // The answers are used in the order queued: the editor with the long text, the message box,
    // then the editor again. All three come from the single click below.
    answer.then<EditTopicDialog>([&](EditTopicDialog* editor) {
              editor->findChild<QTextEdit*>()->setPlainText(tooLong);
              editor->accept();
          })
        .answerBox()
        .then<EditTopicDialog>([&](EditTopicDialog* editor) {
            // Read before the text is replaced, as it shows what the user gets back.
            shownAgain = editor->newTopic();
            editor->findChild<QTextEdit*>()->setPlainText(fits);
            editor->accept();
        });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(answer.allAnswered());

    QCOMPARE(answer.texts(), QStringList{QStringLiteral(
                                 "Topic not changed: it is 1 byte too long for the server (at most 497 bytes).")});
    QCOMPARE(shownAgain, tooLong);
    // Only the second attempt is on the wire; the rejected text was neither sent whole nor cut to
    // size.
    QCOMPARE(h->linesSentUntilNow({"TOPIC"}), QStringList{QStringLiteral("TOPIC #room :") + fits});
    QCOMPARE(h->probe().channelTopic("#room"), fits);
}

void TestTopicBar::tabClosedWhileEditing()
{
    QVERIFY(h->joinWithNames("#room", "@bob"));
    QPushButton* button = h->probe().tab("#room").editTopicBtn;
    QTRY_VERIFY(button->isVisible());

    ModalAnswerer answer;
    answer.then<EditTopicDialog>([&](EditTopicDialog* editor) {
        // Closes the tab while the edit is still waiting for its dialog, so the code that resumes
        // after accept() finds no tab for the channel.
        h->probe().closeTab(h->probe().tabIndex("#room"));
        editor->findChild<QTextEdit*>()->setPlainText("late topic");
        editor->accept();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(answer.allAnswered());

    QVERIFY(!h->probe().hasTab("#room"));
    // The closing sends its PART at once, and the accepted topic still follows it.
    QCOMPARE(h->linesSentUntilNow({"PART", "TOPIC"}),
             (QStringList{"PART #room :Leaving", "TOPIC #room :late topic"}));
    // The late topic must not be stored under the channel's name, now that its tab is gone.
    QVERIFY(h->probe().channelTopic("#room").isEmpty());
}

void TestTopicBar::tabsWithoutTopicBar()
{
    h->server.sendLine(":alice!u@h PRIVMSG bob :hello");
    QTRY_VERIFY(h->probe().hasTab("alice"));
    QAction* list = menuAction(h->window(), QStringLiteral("Channel &List"));
    list->trigger();
    QVERIFY(h->probe().hasTab("List"));

    // The first three are open tabs of other kinds; "#absent" has no tab, and the probe then
    // returns an entry whose pointers are null.
    for (const QString& name : {QStringLiteral("Server"), QStringLiteral("alice"), QStringLiteral("List"),
                                QStringLiteral("#absent")}) {
        const MainWindow::TabInfo tab = h->probe().tab(name);
        QVERIFY(!tab.topicBar);
        QVERIFY(!tab.editTopicBtn);
        // These two calls pass by returning: both must cope with a tab that has no label or
        // button, and with a name that has no tab.
        h->probe().updateTopicLabel(name);
        h->probe().updateTopicEditButton(name);
    }
    // Searches the widget itself by object name, in case a label was built but not entered in the
    // tab's record.
    QCOMPARE(h->probe().tab("Server").widget->findChildren<QLabel*>("topicLabel").size(), 0);
}

void TestTopicBar::editOnRealServer_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("ngircd") << int(IrcServerFixture::Ngircd);
    QTest::newRow("inspircd") << int(IrcServerFixture::Inspircd);
}

// The channel's creator is its operator: the button shows, and the edited
// topic (a line break in it) reaches another member as one TOPIC line.
void TestTopicBar::editOnRealServer()
{
    QFETCH(int, kind);
    IrcServerFixture server{IrcServerFixture::Kind(kind)};
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    // Replaces the harness that init() connected to the scripted server; the old one is destroyed
    // once the new one has been built.
    h = std::make_unique<PanelHarness>();
    QVERIFY(h->startAt(server.host(), server.plainPort(), "bob"));
    h->probe().connection()->joinChannel("#velkoro");
    QTRY_VERIFY(h->probe().hasTab("#velkoro"));
    QPushButton* button = h->probe().tab("#velkoro").editTopicBtn;
    // The operator mark comes from the server's names reply, so the visible button also shows that
    // bob created the channel.
    QTRY_VERIFY_WITH_TIMEOUT(button->isVisible(), 5000);

    IrcTestClient alice;
    QVERIFY(alice.connectTo(server.host(), server.plainPort()));
    QVERIFY(alice.registerNick("alice"));
    alice.send("JOIN #velkoro");
    // Numeric 366 ends the names list, so alice is in the channel by now and the change will be
    // relayed to her. She joins after bob, which leaves him the creator.
    QVERIFY(!alice.waitFor(QRegularExpression(" 366 alice #velkoro ")).isNull());

    ModalAnswerer answer;
    answer.then<EditTopicDialog>([](EditTopicDialog* editor) {
        editor->findChild<QTextEdit*>()->setPlainText("Hello\nworld");
        editor->accept();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(answer.allAnswered());
    // The anchors make the match cover the whole line, so the line break typed in the editor has
    // become a space and has not split the command.
    QVERIFY(!alice.waitFor(QRegularExpression("^:bob!\\S+ TOPIC #velkoro :Hello world$")).isNull());
    QCOMPARE(h->probe().tab("#velkoro").topicLabel->text(), QStringLiteral("Hello world"));
}

// A channel with a formatted topic, its members and the emoji picker open,
// as a person sees it; with VELKORO_SCREENSHOT_DIR set (under xvfb-run,
// QT_QPA_PLATFORM=xcb) the screen is saved there as channel.png.
void TestTopicBar::screenshotOfChannel()
{
    // One member for each mark, and two without, so the picture shows every kind of entry in the
    // user list.
    QVERIFY(h->joinWithNames("#velkoro", "@bob ~owner %half +voice alice carol"));
    h->server.sendLine(":srv 332 bob #velkoro :Welcome to \x02" "Velkoro\x02 - \x03" "4,8 red on yellow \x03"
                       " \x1D" "italic\x1D \x1F" "underline\x1F - https://example.org \U0001F600\u2764\uFE0F");
    for (int i = 0; i < 12; ++i)
        h->server.sendLine(QStringLiteral(":alice!u@h PRIVMSG #velkoro :message %1").arg(i));
    h->server.sendLine(QString::fromUcs4(U":alice!u@h PRIVMSG #velkoro :emoji \U0001F600 \U0001F60D \u270C\uFE0F "
                                         U"\u2764\uFE0F \U0001F44D"));
    QPushButton* edit = h->probe().tab("#velkoro").editTopicBtn;
    QTRY_VERIFY(edit->isVisible());
    QTRY_VERIFY(h->probe().tab("#velkoro").topicLabel->text().contains("<b>Velkoro</b>"));

    const QString dir = qEnvironmentVariable("VELKORO_SCREENSHOT_DIR");
    // The skip comes after the checks on the button and the rendered topic, so those run even when
    // no picture is wanted.
    if (dir.isEmpty())
        QSKIP("VELKORO_SCREENSHOT_DIR is not set");
    h->window()->resize(1000, 600);
    QTest::mouseClick(h->probe().emojiButton(), Qt::LeftButton);
    // Gives the emoji picker time to open and paint before the picture is taken.
    QTest::qWait(300);
    // Window 0 stands for the whole screen, so the open picker is in the picture even where it
    // reaches beyond the main window.
    QVERIFY(h->window()->screen()->grabWindow(0).save(dir + QStringLiteral("/channel.png")));
}

void TestTopicBar::emojiInColour_data()
{
    QTest::addColumn<QString>("topic");
    QTest::newRow("smiley") << QString::fromUcs4(U"Welcome \U0001F600");
    // U+FE0F asks for the emoji form of the heart, which otherwise may be drawn as a plain text
    // character.
    QTest::newRow("heart with selector") << QString::fromUcs4(U"\u2764\uFE0F everyone");
    QTest::newRow("in bold") << QString::fromUcs4(U"\u0002\U0001F642\u0002 bold");
    // Two code points that make one emoji: the hand and the modifier for its skin tone.
    QTest::newRow("skin tone") << QString::fromUcs4(U"\U0001F44B\U0001F3FD hi");
}

// The topic's text is dark grey; a clear colour comes only from colour
// emoji. The emoji button beside the input line is one too.
void TestTopicBar::emojiInColour()
{
    QFETCH(QString, topic);
    QVERIFY(h->joinWithNames("#velkoro", "bob alice"));
    h->server.sendLine(":srv 332 bob #velkoro :" + topic);
    QLabel* label = h->probe().tab("#velkoro").topicLabel;
    QTRY_COMPARE(h->probe().channelTopic("#velkoro"), topic);
    QTRY_VERIFY(label->isVisible());
    QPushButton* emoji = h->probe().emojiButton();
    QTRY_VERIFY(emoji->isVisible());
    // Saved before the pixels are counted, so there is a picture to look at when a count fails.
    // The row's name becomes part of the file name with its spaces replaced: "in bold" gives
    // "topic-emoji-in-bold".
    QVERIFY(saveForLooking(h->window(), QStringLiteral("topic-emoji-")
                                            + QString::fromUtf8(QTest::currentDataTag()).replace(' ', '-')));
    // Only the label is grabbed, so colour elsewhere in the window cannot make this pass. One
    // coloured pixel is enough, because the text around the emoji is grey.
    QVERIFY(colouredPixels(label->grab().toImage()) > 0);
    QVERIFY(colouredPixels(emoji->grab().toImage()) > 0);
}

QTEST_MAIN(TestTopicBar)
#include "tst_topicbar.moc"
