// What opening the connect dialog and writing a profile cost with a real
// keyring. Run through scripts/test-env: it needs the temporary home and the
// private Secret Service.

#include "ConnectDialog.h"
#include "KeyringAnswer.h"

#include <QSettings>
#include <QtTest>

class bench_ProfilesDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Velkoro"));
        QCoreApplication::setApplicationName(QStringLiteral("Velkoro"));
        if (!qEnvironmentVariableIsSet("VELKORO_TEST_TMP"))
            QSKIP("run through scripts/test-env");
        QSettings().clear();
        QStringList custom;
        for (int i = 0; i < 20; ++i) {
            const QString id = QStringLiteral("own%1.example_6667").arg(i);
            custom << id;
            ServerConfig cfg;
            cfg.nickname = QStringLiteral("nick%1").arg(i);
            cfg.password = i % 2 ? QStringLiteral("secret%1").arg(i) : QString();
            QVERIFY(KeyringAnswer::save(id, cfg));
        }
        QSettings().setValue(QStringLiteral("servers/customList"), custom);
    }

    void openDialog()
    {
        QBENCHMARK {
            ConnectDialog dialog(nullptr);
        }
    }

    void saveAndLoadProfile()
    {
        ServerConfig cfg;
        cfg.nickname = QStringLiteral("bench");
        cfg.password = QStringLiteral("bench-secret");
        cfg.autojoinChannels = {QStringLiteral("#a"), QStringLiteral("#b")};
        // Until the keyring has taken the password and given it back.
        QBENCHMARK {
            KeyringAnswer::save(QStringLiteral("bench.example_6667"), cfg);
            const ServerConfig back = ConnectDialog::loadServerConfig(QStringLiteral("bench.example_6667"));
            const QString password = KeyringAnswer::storedPassword(QStringLiteral("bench.example_6667"));
            Q_UNUSED(back);
            Q_UNUSED(password);
        }
    }
};

QTEST_MAIN(bench_ProfilesDialog)
#include "bench_profiles_dialog.moc"
