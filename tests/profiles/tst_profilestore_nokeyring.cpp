// The profile store when the credential storage cannot be used: a session bus
// without a Secret Service (ctest runs this file with VELKORO_NO_KEYRING=1),
// and no session bus at all (a child run of this program).

#include "KeyringAnswer.h"
#include "ConnectDialog.h"
#include "Looks.h"
#include "ModalAnswerer.h"
#include "PasswordStore.h"

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

class tst_ProfileStoreNoKeyring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void keyringFailsWithError();
    void noSessionBusFailsWithError();
    void noSessionBusProbe();
    void keyringTroubleLoggedOnce();
    void keyringTroubleProbe();
    void passwordNeverWrittenToSettings_data();
    void passwordNeverWrittenToSettings();
    void clearTextPasswordStillReadable();
    void passwordBoxButtonsLookAlike();

private:
    static QString settingsFileText();
};

void tst_ProfileStoreNoKeyring::initTestCase()
{
    QVERIFY2(qEnvironmentVariableIsSet("VELKORO_TEST_TMP"), "run through scripts/test-env");
    QVERIFY2(qEnvironmentVariableIsSet("VELKORO_NO_KEYRING"),
             "needs a session without a Secret Service: VELKORO_NO_KEYRING=1, which ctest sets");
    QCoreApplication::setOrganizationName(QStringLiteral("Velkoro"));
    QCoreApplication::setApplicationName(QStringLiteral("Velkoro"));
}

void tst_ProfileStoreNoKeyring::init()
{
    QSettings().clear();
}

QString tst_ProfileStoreNoKeyring::settingsFileText()
{
    QSettings settings;
    settings.sync();
    QFile file(settings.fileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void tst_ProfileStoreNoKeyring::keyringFailsWithError()
{
    const PasswordStore::Result written = KeyringAnswer::write(QStringLiteral("x_1"), "pw");
    QCOMPARE(written.status, PasswordStore::Status::NoService);
    QVERIFY(!written.error.isEmpty());
    const PasswordStore::Result read = KeyringAnswer::read(QStringLiteral("x_1"));
    QCOMPARE(read.status, PasswordStore::Status::NoService);
    QVERIFY(!read.error.isEmpty());
    QCOMPARE(KeyringAnswer::remove(QStringLiteral("x_1")).status, PasswordStore::Status::NoService);
}

void tst_ProfileStoreNoKeyring::noSessionBusFailsWithError()
{
    // Needs a new process, because QtDBus opens the session bus connection once and then shares it
    // within the process.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // Without an address, libdbus can still find or start a bus through the X display, so that way
    // is closed as well.
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("VELKORO_PROBE_NO_BUS"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    // A function name as argument makes QtTest run that function alone, besides the set-up slots.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("noSessionBusProbe")});
    QVERIFY(child.waitForFinished(30000));
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    // The exit code is 0 for a skipped test too. Only the PASS line proves that the probe ran its
    // checks.
    QVERIFY2(output.contains("PASS   : tst_ProfileStoreNoKeyring::noSessionBusProbe()"), output.constData());
}

// Runs only in the child started above, with no session bus in its environment.
void tst_ProfileStoreNoKeyring::noSessionBusProbe()
{
    if (!qEnvironmentVariableIsSet("VELKORO_PROBE_NO_BUS"))
        QSKIP("run by noSessionBusFailsWithError");
    const PasswordStore::Result written = KeyringAnswer::write(QStringLiteral("y_1"), "pw");
    QCOMPARE(written.status, PasswordStore::Status::NoService);
    QVERIFY(!written.error.isEmpty());
    qInfo("keyring error without a session bus: %s", qUtf8Printable(written.error));
}

void tst_ProfileStoreNoKeyring::keyringTroubleLoggedOnce()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELKORO_PROBE_LOG"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("keyringTroubleProbe")});
    QVERIFY(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    // What the run said: warnings QtTest caught, and lines others wrote
    // straight to standard error; not QtTest's own report.
    static const QRegularExpression testReport(
        QStringLiteral("^(\\*{9}|Config:|PASS|SKIP|FAIL|Totals:|   Loc:|dbus-daemon)"));
    QStringList keyringLines;
    for (QString line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("QWARN")))
            line = line.mid(line.indexOf(QLatin1String("() ")) + 3);
        else if (testReport.match(line).hasMatch())
            continue;
        if (line.contains(QLatin1String("keyring"), Qt::CaseInsensitive))
            keyringLines << line;
    }
    QVERIFY2(keyringLines.size() == 1, qPrintable(output));
    QVERIFY(!output.contains(QLatin1String("probe-secret")));
}

// Runs only in the child started above: a run's worth of keyring use.
void tst_ProfileStoreNoKeyring::keyringTroubleProbe()
{
    if (!qEnvironmentVariableIsSet("VELKORO_PROBE_LOG"))
        QSKIP("run by keyringTroubleLoggedOnce");
    ConnectDialog dialog(nullptr);
    ServerConfig cfg;
    cfg.nickname = QStringLiteral("nick");
    for (int i = 0; i < 5; ++i) {
        const QString id = QStringLiteral("probe%1.example_6667").arg(i);
        QCOMPARE(KeyringAnswer::read(id).status, PasswordStore::Status::NoService);
        QCOMPARE(KeyringAnswer::write(id, QStringLiteral("probe-secret")).status, PasswordStore::Status::NoService);
        QCOMPARE(KeyringAnswer::remove(id).status, PasswordStore::Status::NoService);
        QVERIFY(KeyringAnswer::save(id, cfg, nullptr, ConnectDialog::PasswordWrite::Keep));
    }
}

void tst_ProfileStoreNoKeyring::passwordNeverWrittenToSettings_data()
{
    QTest::addColumn<bool>("legacyClearText");
    QTest::newRow("new profile") << false;
    QTest::newRow("profile with a clear-text password") << true;
}

void tst_ProfileStoreNoKeyring::passwordNeverWrittenToSettings()
{
    QFETCH(bool, legacyClearText);
    const QString id = QStringLiteral("nokeyring.example_6667");
    if (legacyClearText)
        QSettings().setValue("servers/" + id + "/password", "old-legacy");

    ServerConfig cfg;
    cfg.nickname = QStringLiteral("nick");
    cfg.password = QStringLiteral("brand-new-secret");
    ModalAnswerer script;
    QString title, text, details;
    script.then<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        details = box->detailedText();
        box->accept();
    });
    QVERIFY(!KeyringAnswer::save(id, cfg));
    QTRY_VERIFY(!title.isEmpty()); // the box comes with the keyring's answer
    QVERIFY(script.allAnswered());
    // Plain words in the box, the keyring's own text under its details.
    QCOMPARE(title, QStringLiteral("Password not saved"));
    QCOMPARE(text, QStringLiteral("No keyring is available, so the password for "
                                  "nokeyring.example:6667 was not saved."));
    QVERIFY(!details.isEmpty());

    // The rest of the profile is stored, the new password nowhere.
    QCOMPARE(ConnectDialog::loadServerConfig(id).nickname, QStringLiteral("nick"));
    QVERIFY(!settingsFileText().contains(QLatin1String("brand-new-secret")));
    // An older clear-text password is not thrown away while the keyring is missing.
    QCOMPARE(QSettings().contains("servers/" + id + "/password"), legacyClearText);
}

// Added from the connect dialog, whose sheet reaches the box: its OK and
// Show Details... look like the dialog's own buttons, without stock icons.
void tst_ProfileStoreNoKeyring::passwordBoxButtonsLookAlike()
{
    if (!qEnvironmentVariableIsSet("VELKORO_NO_KEYRING"))
        QSKIP("needs a session without a Secret Service (VELKORO_NO_KEYRING=1)");
    giveDialogButtonsStockIcons();
    ConnectDialog dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QString title;
    QStringList problems;
    ModalAnswerer script;
    script.fillDialog({{"addressEdit", "nokeyring.example"}, {"portEdit", "6667"}, {"nickEdit", "nick"},
                       {"passwordEdit", "secret"}});
    script.then<QMessageBox>([&](QMessageBox* box) {
        QTest::qWait(100); // painted as a person sees it
        title = box->windowTitle();
        problems = buttonLookProblems(box);
        QVERIFY(saveForLooking(box, QStringLiteral("password-not-saved")));
        box->accept();
    });
    dialog.findChild<QPushButton*>(QStringLiteral("addButton"))->click();
    QTRY_VERIFY(!title.isEmpty()); // the box comes with the keyring's answer
    QVERIFY(script.allAnswered());

    QCOMPARE(title, QStringLiteral("Password not saved"));
    QCOMPARE(problems.join(QStringLiteral("; ")), QString());
}

void tst_ProfileStoreNoKeyring::clearTextPasswordStillReadable()
{
    const QString id = QStringLiteral("legacy.example_6667");
    QSettings().setValue("servers/" + id + "/password", "legacy-secret");
    QCOMPARE(KeyringAnswer::storedPassword(id), QStringLiteral("legacy-secret"));

    // Clearing the password leaves no clear text; without any keyring there
    // is no entry that could come back, so nothing is said.
    ServerConfig cfg;
    ModalAnswerer script;
    QVERIFY(KeyringAnswer::save(id, cfg));
    QTest::qWait(50);
    QVERIFY(script.allAnswered());
    QVERIFY(script.windows().isEmpty());
    QVERIFY(!QSettings().contains("servers/" + id + "/password"));
}

QTEST_MAIN(tst_ProfileStoreNoKeyring)
#include "tst_profilestore_nokeyring.moc"
