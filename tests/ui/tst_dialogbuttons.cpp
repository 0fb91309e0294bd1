// The dialogs and message boxes of the main window as a person meets them:
// one look for their buttons, no stock icons, and a Join Channel dialog a
// long channel name fits in.

#include "EditTopicDialog.h"
#include "Gestures.h"
#include "Looks.h"
#include "ModalAnswerer.h"
#include "PanelHarness.h"
#include "ThemeManager.h"

#include <QDialog>
#include <QLineEdit>
#include <QToolBar>
#include <QtTest>

class TestDialogButtons : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void oneLook_data();
    void oneLook();
    void joinDialogFitsALongName();
};

namespace {

QString shotName(const QString& prefix)
{
    return prefix + QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
}

} // namespace

void TestDialogButtons::initTestCase()
{
    giveDialogButtonsStockIcons();
}

void TestDialogButtons::oneLook_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("ownEntry"); // in #room; empty: no channel
    QTest::addColumn<QString>("menu");     // the entry that opens it; empty: the topic edit
    QTest::addColumn<QString>("title");

    QTest::newRow("join channel") << true << "" << "&Join channel..." << "Join Channel";
    QTest::newRow("away") << true << "" << "Marked Away..." << "Set Away Status";
    QTest::newRow("nickname") << true << "" << "Change Nick..." << "Change Nickname";
    QTest::newRow("not connected box") << false << "" << "&Join channel..." << "Error";
    QTest::newRow("permission box") << true << "bob" << "" << "Permission denied";
    QTest::newRow("topic editor") << true << "@bob" << "" << "Edit Topic for #room";
    QTest::newRow("colour chooser") << true << "@bob" << "" << "Choose Text Color";
}

// Each button shows as a button of the theme: no icon, framed or filled,
// the confirming one in the accent.
void TestDialogButtons::oneLook()
{
    QFETCH(bool, connected);
    QFETCH(QString, ownEntry);
    QFETCH(QString, menu);
    QFETCH(QString, title);

    PanelHarness h;
    QVERIFY(connected ? h.start("bob") : h.open());
    if (!ownEntry.isEmpty())
        QVERIFY(h.joinWithNames("#room", ownEntry + " alice"));

    QString seen;
    QStringList problems;
    const auto look = [&](QWidget* window) {
        QTest::qWait(100); // painted as a person sees it
        seen = window->windowTitle();
        problems = buttonLookProblems(window);
        QVERIFY(saveForLooking(window, shotName(QStringLiteral("dialog-"))));
        ModalAnswerer::closeWindow(window);
    };
    ModalAnswerer answer;
    if (title == QLatin1String("Choose Text Color")) {
        answer.then<EditTopicDialog>([&](EditTopicDialog* editor) {
            for (QAction* action : editor->findChild<QToolBar*>()->actions())
                if (action->text() == QLatin1String("Text Color"))
                    action->trigger();
            editor->reject();
        });
    }
    answer.then(look);
    if (menu.isEmpty())
        h.probe().editTopic(QStringLiteral("#room"));
    else
        QVERIFY(triggerMenuAction(h.window(), menu));
    QVERIFY(answer.allAnswered());

    QCOMPARE(seen, title);
    QCOMPARE(problems.join(QStringLiteral("; ")), QString());
}

// Under the theme's dialog sheet, and wide enough for a channel name of 50
// characters, the length servers commonly allow.
void TestDialogButtons::joinDialogFitsALongName()
{
    PanelHarness h;
    QVERIFY(h.start("bob"));
    const QString name = QStringLiteral("#velkoro-users-of-the-northern-hemisphere-and-more");
    QCOMPARE(name.size(), 50);

    QString sheet;
    int room = 0;
    int needed = 0;
    ModalAnswerer answer;
    answer.then<QDialog>([&](QDialog* dialog) {
        QTest::qWait(100);
        sheet = dialog->styleSheet();
        auto* field = dialog->findChild<QLineEdit*>();
        QVERIFY(field);
        field->setText(name);
        QVERIFY(saveForLooking(dialog, QStringLiteral("join-channel")));
        room = field->contentsRect().width() - field->textMargins().left() - field->textMargins().right();
        needed = field->fontMetrics().horizontalAdvance(name);
        dialog->reject();
    });
    QVERIFY(triggerMenuAction(h.window(), QStringLiteral("&Join channel...")));
    QVERIFY(answer.allAnswered());

    QCOMPARE(sheet, ThemeManager::dialogStyleSheet(h.probe().currentTheme()));
    QVERIFY2(room >= needed, qPrintable(QStringLiteral("%1 px for %2 px of name").arg(room).arg(needed)));
}

QTEST_MAIN(TestDialogButtons)
#include "tst_dialogbuttons.moc"
