// The connect dialog and the window while the keyring is slow, refuses, or
// is missing: nothing waits for it, the password field says what the
// keyring said, Connect waits only for the one password it hands on, and a
// removal is reported only where an entry can come back. ctest runs this
// file in a session without a Secret Service (VELKORO_NO_KEYRING=1); a
// stand-in takes the service's name where a test needs one.

#include "ConnectDialog.h"
#include "FakeSecretService.h"
#include "Gestures.h"
#include "KeyringAnswer.h"
#include "Looks.h"
#include "MainWindowProbe.h"
#include "ModalAnswerer.h"
#include "ServerEditDialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

const QString OwnId = QStringLiteral("own.example_6667");
const QString Reading = QStringLiteral("reading from the keyring...");

// Counts the turns of the event loop a timer gets while something else is
// under way: the proof that nothing waited in between.
class Heartbeat
{
public:
    Heartbeat()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++beats; });
        timer.start(10);
    }
    int beats = 0;

private:
    QTimer timer;
};

} // namespace

class tst_KeyringWait : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void readReturnsAtOnce_data();
    void readReturnsAtOnce();
    void windowOpensWithoutTheKeyring();
    void editorOpensBeforeTheKeyringAnswers_data();
    void editorOpensBeforeTheKeyringAnswers();
    void connectWaitsForItsPassword();
    void removalReportedOnlyWhereItCanComeBack_data();
    void removalReportedOnlyWhereItCanComeBack();

private:
    // A stand-in Secret Service that holds its answers until told.
    bool startKeyring()
    {
        m_keyring = std::make_unique<FakeSecretService>();
        return m_keyring->isRegistered();
    }
    void openDialog();
    QPushButton* button(const char* name) const
    {
        return m_dialog->findChild<QPushButton*>(QLatin1String(name));
    }

    std::unique_ptr<ConnectDialog> m_dialog;
    std::unique_ptr<FakeSecretService> m_keyring;
};

void tst_KeyringWait::initTestCase()
{
    QVERIFY2(qEnvironmentVariableIsSet("VELKORO_TEST_TMP"), "run through scripts/test-env");
    QVERIFY2(qEnvironmentVariableIsSet("VELKORO_NO_KEYRING"),
             "needs a session without a Secret Service: VELKORO_NO_KEYRING=1, which ctest sets");
    QCoreApplication::setOrganizationName(QStringLiteral("Velkoro"));
    QCoreApplication::setApplicationName(QStringLiteral("Velkoro"));
}

void tst_KeyringWait::init()
{
    QSettings().clear();
    // One own server, selected as the last one connected to.
    QSettings().setValue(QStringLiteral("servers/customList"), QStringList{OwnId});
    QSettings().setValue(QStringLiteral("connection/history"), QStringList{QStringLiteral("own.example:6667")});
    ServerConfig cfg;
    cfg.nickname = QStringLiteral("stored");
    QVERIFY(KeyringAnswer::save(OwnId, cfg, nullptr, ConnectDialog::PasswordWrite::Keep));
}

void tst_KeyringWait::cleanup()
{
    m_dialog.reset();
    m_keyring.reset();
}

void tst_KeyringWait::openDialog()
{
    m_dialog = std::make_unique<ConnectDialog>(nullptr);
    m_dialog->show();
}

void tst_KeyringWait::readReturnsAtOnce_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("status");
    QTest::newRow("refuses") << int(FakeSecretService::Answer::Refuse) << int(PasswordStore::Status::Refused);
    QTest::newRow("gives up") << int(FakeSecretService::Answer::NoReply)
                              << int(PasswordStore::Status::Unanswered);
}

// The call returns before the keyring has answered; the loop turns meanwhile;
// the answer comes when the keyring gives one, in words of its kind.
void tst_KeyringWait::readReturnsAtOnce()
{
    QFETCH(int, answer);
    QFETCH(int, status);
    QVERIFY(startKeyring());

    std::optional<PasswordStore::Result> result;
    Heartbeat heartbeat;
    PasswordStore::read(OwnId, this, [&result](const PasswordStore::Result& r) { result = r; });
    QCOMPARE(heartbeat.beats, 0);
    QTRY_VERIFY(m_keyring->calls() > 0);
    QTRY_VERIFY(heartbeat.beats > 20);
    QVERIFY(!result);

    m_keyring->answerWith(FakeSecretService::Answer(answer));
    QTRY_VERIFY(result);
    QCOMPARE(int(result->status), status);
    QVERIFY(!result->error.isEmpty());
}

// Start-up shows the window and its connect dialog without asking the
// keyring anything, however long it would take.
void tst_KeyringWait::windowOpensWithoutTheKeyring()
{
    QVERIFY(startKeyring());
    MainWindow window;
    MainWindowProbe probe(window);
    window.show();
    QVERIFY(probe.openConnectDialog());
    QTest::qWait(50);
    QCOMPARE(m_keyring->calls(), 0);
}

void tst_KeyringWait::editorOpensBeforeTheKeyringAnswers_data()
{
    QTest::addColumn<int>("answer"); // -1: no keyring service at all
    QTest::addColumn<QString>("note");
    QTest::newRow("no keyring") << -1 << "No keyring is available: a password is not kept";
    QTest::newRow("keyring refuses") << int(FakeSecretService::Answer::Refuse)
                                     << "The keyring refused to give the password";
    QTest::newRow("keyring gives up") << int(FakeSecretService::Answer::NoReply)
                                      << "The keyring is locked or did not answer: try again";
}

void tst_KeyringWait::editorOpensBeforeTheKeyringAnswers()
{
    QFETCH(int, answer);
    QFETCH(QString, note);
    if (answer >= 0) {
        QVERIFY(startKeyring());
    }
    openDialog();

    ModalAnswerer script;
    QString shownFirst, shownLater, cutFirst, cutLater;
    int beatsWhileReading = 0;
    script.then<ServerEditDialog>([&](ServerEditDialog* editor) {
        shownFirst = editor->passwordNote();
        cutFirst = wholeTextProblem(editor, Reading);
        if (m_keyring) {
            Heartbeat heartbeat;
            QTest::qWait(200);
            beatsWhileReading = heartbeat.beats;
            if (editor->passwordNote() == Reading)
                m_keyring->answerWith(FakeSecretService::Answer(answer));
        }
        (void)QTest::qWaitFor([&] { return editor->passwordNote() != Reading; }, 5000);
        shownLater = editor->passwordNote();
        QTest::qWait(50); // laid out and painted as a person sees it
        cutLater = wholeTextProblem(editor, note);
        QVERIFY(saveForLooking(editor, QStringLiteral("password-note-")
                                           + QString::fromUtf8(QTest::currentDataTag()).replace(' ', '-')));
        editor->reject();
    });
    button("editButton")->click();
    QVERIFY(script.allAnswered());
    if (m_keyring) {
        QCOMPARE(shownFirst, Reading);
        QCOMPARE(cutFirst, QString());
        QVERIFY(beatsWhileReading > 5);
    }
    QCOMPARE(shownLater, note);
    // Shown whole, beside the field's own hint.
    QCOMPARE(cutLater, QString());
}

// Connect hands on the stored password, so it waits for that one answer,
// with the dialog working meanwhile; the answer, whatever it is, lets it go on.
void tst_KeyringWait::connectWaitsForItsPassword()
{
    QVERIFY(startKeyring());
    openDialog();
    QTest::qWait(50);
    QCOMPARE(m_keyring->calls(), 0);

    QPushButton* connectButton = button("connectButton");
    connectButton->click();
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    QVERIFY(!connectButton->isEnabled());
    QCOMPARE(connectButton->text(), QStringLiteral("Reading the keyring..."));
    QTRY_VERIFY(m_keyring->calls() > 0);
    Heartbeat heartbeat;
    QTRY_VERIFY(heartbeat.beats > 10);
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));

    ModalAnswerer script; // no box is wanted
    m_keyring->answerWith(FakeSecretService::Answer::NoReply);
    QTRY_COMPARE(m_dialog->result(), int(QDialog::Accepted));
    QVERIFY(script.allAnswered());
    QCOMPARE(m_dialog->activeServerConfig().nickname, QStringLiteral("stored"));
    QCOMPARE(m_dialog->activeServerConfig().password, QString());
}

void tst_KeyringWait::removalReportedOnlyWhereItCanComeBack_data()
{
    QTest::addColumn<int>("answer"); // -1: no keyring service at all
    QTest::addColumn<QString>("warning"); // empty: none
    QTest::newRow("no keyring") << -1 << "";
    QTest::newRow("keyring refuses") << int(FakeSecretService::Answer::Refuse)
                                     << "The keyring refused to remove the password for own.example:6667, "
                                        "so it may come back later.";
    QTest::newRow("keyring gives up") << int(FakeSecretService::Answer::NoReply)
                                      << "The keyring is locked or did not answer, so the password for "
                                         "own.example:6667 was not removed and may come back later. "
                                         "Unlock the keyring and try again.";
}

// Deleting a server: without any keyring there is nothing that could come
// back, so nothing is said; a keyring that did not remove its entry is told.
void tst_KeyringWait::removalReportedOnlyWhereItCanComeBack()
{
    QFETCH(int, answer);
    QFETCH(QString, warning);
    if (answer >= 0) {
        QVERIFY(startKeyring());
        m_keyring->answerWith(FakeSecretService::Answer(answer));
    }
    openDialog();

    ModalAnswerer script;
    script.then<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    if (!warning.isEmpty())
        script.answerBox();
    button("deleteButton")->click();
    if (warning.isEmpty()) {
        // The keyring's answer (no service) comes at once; a box would follow it.
        QTest::qWait(300);
    }
    QTRY_COMPARE(script.texts().size(), warning.isEmpty() ? 0 : 1);
    QVERIFY(script.allAnswered());
    QCOMPARE(script.texts(), warning.isEmpty() ? QStringList() : QStringList{warning});
    QVERIFY(!QSettings().value(QStringLiteral("servers/customList")).toStringList().contains(OwnId));
}

QTEST_MAIN(tst_KeyringWait)
#include "tst_keyringwait.moc"
