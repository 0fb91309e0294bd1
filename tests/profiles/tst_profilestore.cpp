// The server profile store against the real QSettings backend in a temporary
// home and a real Secret Service (gnome-keyring on a private session bus).

#include "KeyringAnswer.h"
#include "ConnectDialog.h"
#include "PasswordStore.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSet>
#include <QtTest>

// Checks where the parts of a server profile end up: the plain fields go to a settings group under
// "servers/" plus the id, the password goes to the keyring under the same id. Qt Test calls the
// private slots in turn, and a slot ending in _data fills the table whose rows its namesake
// fetches. init() runs before every test function and every row but empties only the settings.
// Keyring entries therefore outlive a test, so the tests that touch the keyring keep to ids of
// their own.
class tst_ProfileStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void keyringRoundTrip();
    void addressConversions_data();
    void addressConversions();
    void builtInTable();
    void isDefaultServer_data();
    void isDefaultServer();
    void absentGroupReadsDefaults();
    void profileRoundTrip_data();
    void profileRoundTrip();
    void clearTextPasswordMigration();
    void emptyPasswordRemovesEntry();
    void channelList_data();
    void channelList();

private:
    static QString settingsFileText();
};

void tst_ProfileStore::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so the clearing in init() is not
    // reached outside the test environment.
    QVERIFY2(qEnvironmentVariableIsSet("VELKORO_TEST_TMP"), "run through scripts/test-env");
    // A QSettings built without arguments finds its file through these two names, so they have to
    // be set before the first one is created.
    QCoreApplication::setOrganizationName(QStringLiteral("Velkoro"));
    QCoreApplication::setApplicationName(QStringLiteral("Velkoro"));
}

void tst_ProfileStore::init()
{
    QSettings().clear();
}

QString tst_ProfileStore::settingsFileText()
{
    QSettings settings;
    // Changes may still be only in memory; sync() writes them out so that the file read below
    // shows what is really on disk.
    settings.sync();
    QFile file(settings.fileName());
    // A file that cannot be opened reads as empty text.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void tst_ProfileStore::keyringRoundTrip()
{
    const QString id = QStringLiteral("keyring.example_6667");
    // A missing entry has a status of its own, apart from keyring trouble. This holds only while
    // no other test leaves an entry under this id.
    QCOMPARE(KeyringAnswer::read(id).status, PasswordStore::Status::NotFound);

    // The blanks at both ends show that a password is stored and returned untrimmed.
    PasswordStore::Result written = KeyringAnswer::write(id, QStringLiteral(" s3cret "));
    QVERIFY2(written.status == PasswordStore::Status::Ok, qPrintable(written.error));
    PasswordStore::Result read = KeyringAnswer::read(id);
    QCOMPARE(read.status, PasswordStore::Status::Ok);
    QCOMPARE(read.password, QStringLiteral(" s3cret "));

    // A second write under the same id replaces the entry: the read below gives "other", not the
    // first password.
    QCOMPARE(KeyringAnswer::write(id, QStringLiteral("other")).status,
             PasswordStore::Status::Ok);
    QCOMPARE(KeyringAnswer::read(id).password, QStringLiteral("other"));

    // The entry really is in the Secret Service, under our service name.
    QProcess lookup;
    lookup.start(QStringLiteral("secret-tool"),
                 {"lookup", "server", PasswordStore::serviceName(), "user", id});
    // False if the tool could not be started or runs longer than ten seconds.
    QVERIFY(lookup.waitForFinished(10000));
    QCOMPARE(lookup.readAllStandardOutput(), QByteArray("other"));

    QCOMPARE(KeyringAnswer::remove(id).status, PasswordStore::Status::Ok);
    QCOMPARE(KeyringAnswer::read(id).status, PasswordStore::Status::NotFound);
    // Removing an entry that is already gone counts as success, so a removal can be repeated.
    QCOMPARE(KeyringAnswer::remove(id).status, PasswordStore::Status::Ok);
}

void tst_ProfileStore::addressConversions_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("hasId");
    QTest::addColumn<QString>("id");
    // The address rebuilt from the id is the normal form, not always the input: "hostA:0080" gives
    // "hostA_80", which gives "hostA:80".
    QTest::addColumn<QString>("backToAddress");

    QTest::newRow("plain") << "hostA:7000" << true << "hostA_7000" << "hostA:7000";
    // A host may contain the separator of the id, so only the last underscore divides:
    // "my_host_6667" is "my_host" and 6667.
    QTest::newRow("underscore in host") << "my_host:6667" << true << "my_host_6667" << "my_host:6667";
    QTest::newRow("case kept") << "HostA:6667" << true << "HostA_6667" << "HostA:6667";
    // A port that is empty or not a number becomes 0 and does not make the address invalid.
    QTest::newRow("empty port") << "hostA:" << true << "hostA_0" << "hostA:0";
    QTest::newRow("port not a number") << "hostA:abc" << true << "hostA_0" << "hostA:0";
    QTest::newRow("leading zeros") << "hostA:0080" << true << "hostA_80" << "hostA:80";
    QTest::newRow("empty host") << ":6667" << true << "_6667" << ":6667";
    QTest::newRow("negative port") << "hostA:-5" << true << "hostA_-5" << "hostA:-5";
    // An address needs exactly one colon to have an id. This one has none, "a:b:c" has two and
    // "::1:6667" has three.
    QTest::newRow("no colon") << "hostA" << false << "" << "";
    QTest::newRow("two colons") << "a:b:c" << false << "" << "";
    QTest::newRow("ipv6 literal") << "::1:6667" << false << "" << "";
}

void tst_ProfileStore::addressConversions()
{
    QFETCH(QString, address);
    QFETCH(bool, hasId);
    QFETCH(QString, id);
    QFETCH(QString, backToAddress);

    const std::optional<QString> converted = ConnectDialog::addressToId(address);
    QCOMPARE(converted.has_value(), hasId);
    // Without an id the optional is empty and must not be dereferenced; the remaining columns are
    // unused in such rows.
    if (!hasId)
        return;
    QCOMPARE(*converted, id);
    QCOMPARE(ConnectDialog::idToAddress(id), backToAddress);
    // The normal form must lead back to the same id, so converting again changes nothing.
    QCOMPARE(ConnectDialog::addressToId(backToAddress), converted);
}

void tst_ProfileStore::builtInTable()
{
    const QStringList servers = ConnectDialog::defaultServers();
    QCOMPARE(servers.size(), 72);

    QSet<QString> hosts;
    for (int i = 0; i < servers.size(); ++i) {
        const QStringList parts = servers.at(i).split(QLatin1Char(':'));
        QCOMPARE(parts.size(), 2);
        const QString& host = parts.at(0);
        // A host without underscores leaves just one in its id, the one before the port.
        QVERIFY2(!host.contains(QLatin1Char('_')), qPrintable(host));
        // Ids keep the case of the host, so the table has to stay in one spelling.
        QCOMPARE(host, host.toLower());
        QVERIFY2(QRegularExpression(QStringLiteral("^[a-z0-9-]+(\\.[a-z0-9-]+)+$")).match(host).hasMatch(),
                 qPrintable(host));
        hosts.insert(host);
        // The two exceptions are found by position, counted from 0. Inserting or moving a server
        // shifts them here, and index 41 is also used in isDefaultServer_data().
        const int expectedPort = i == 28 ? 6660 : i == 41 ? 7000 : 6667;
        QCOMPARE(parts.at(1).toInt(), expectedPort);
    }
    // The set drops duplicates, so a full count means that no host is listed twice, not even with
    // different ports.
    QCOMPARE(hosts.size(), 72);

    const QString fallback = ConnectDialog::defaultServerAddress();
    QVERIFY(servers.contains(fallback));
    // isDefaultServer_data() pairs this host with 6667 and expects a built-in server.
    QVERIFY(fallback.endsWith(QLatin1String(":6667")));
}

void tst_ProfileStore::isDefaultServer_data()
{
    const QStringList parts = ConnectDialog::defaultServerAddress().split(QLatin1Char(':'));
    const QString host = parts.at(0);
    // Takes the part before the first colon of the entry that builtInTable() pins to port 7000.
    const QString port7000Host = ConnectDialog::defaultServers().at(41).section(QLatin1Char(':'), 0, 0);

    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("builtIn");
    QTest::newRow("default server") << ConnectDialog::serverId(host, 6667) << true;
    QTest::newRow("built-in on 7000") << ConnectDialog::serverId(port7000Host, 7000) << true;
    // Host and port must match together: a built-in host on another port is an own server, as is
    // the 7000 host on 6667 below.
    QTest::newRow("built-in host, other port") << ConnectDialog::serverId(host, 6697) << false;
    QTest::newRow("7000 host on 6667") << ConnectDialog::serverId(port7000Host, 6667) << false;
    QTest::newRow("upper case") << ConnectDialog::serverId(host.toUpper(), 6667) << false;
    QTest::newRow("own server") << "irc.own.example_6667" << false;
}

void tst_ProfileStore::isDefaultServer()
{
    QFETCH(QString, id);
    QFETCH(bool, builtIn);
    QCOMPARE(ConnectDialog::isDefaultServer(id), builtIn);
}

void tst_ProfileStore::absentGroupReadsDefaults()
{
    // This id has no settings group, so every value below is a default. The method and the
    // encoding default to full texts, not to empty strings.
    const ServerConfig cfg = ConnectDialog::loadServerConfig(QStringLiteral("nowhere.example_6667"));
    QVERIFY(cfg.nickname.isEmpty());
    QVERIFY(cfg.altNickname.isEmpty());
    QVERIFY(cfg.realName.isEmpty());
    QVERIFY(cfg.password.isEmpty());
    QVERIFY(cfg.autojoinChannels.isEmpty());
    QCOMPARE(cfg.authMethod, QStringLiteral("NickServ (/nickserv IDENTIFY)"));
    QCOMPARE(cfg.encoding, QStringLiteral("UTF-8 (Unicode)"));
    QCOMPARE(cfg.useSsl, false);
}

void tst_ProfileStore::profileRoundTrip_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("channels");

    QTest::newRow("underscore host") << "my_host" << 6667 << "pw_one" << QStringList{"#a"};
    // This row and the next differ in host only by case and share a port, so their ids also differ
    // only by case.
    QTest::newRow("lower case") << "case.example" << 6697 << "pw lower" << QStringList{"#a", "#b"};
    QTest::newRow("upper case") << "CASE.example" << 6697 << "pw upper" << QStringList{};
    QTest::newRow("no password") << "nopw.example" << 7000 << "" << QStringList{"#x", "#y", "#z"};
}

void tst_ProfileStore::profileRoundTrip()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, password);
    QFETCH(QStringList, channels);

    // The case-distinct hosts share the store: the other one must survive.
    const QString otherId = ConnectDialog::serverId(host == QLatin1String("CASE.example")
                                                        ? QStringLiteral("case.example")
                                                        : QStringLiteral("CASE.example"),
                                                    port);
    ServerConfig other;
    other.nickname = QStringLiteral("other");
    // Saved before the profile under test, so that a store which ignored case would overwrite this
    // nickname and fail the last check on it.
    QVERIFY(KeyringAnswer::save(otherId, other));

    const QString id = ConnectDialog::serverId(host, port);
    ServerConfig cfg;
    cfg.nickname = QStringLiteral("nick");
    cfg.altNickname = QStringLiteral("nick_");
    cfg.realName = QStringLiteral("Real Name");
    cfg.authMethod = QStringLiteral("SASL PLAIN");
    cfg.password = password;
    cfg.autojoinChannels = channels;
    cfg.encoding = QStringLiteral("KOI8-R");
    cfg.useSsl = true;
    QVERIFY(KeyringAnswer::save(id, cfg));

    QSettings settings;
    QCOMPARE(settings.value("servers/" + id + "/address").toString(), host + ':' + QString::number(port));
    QCOMPARE(ConnectDialog::addressToId(settings.value("servers/" + id + "/address").toString()), id);
    // The key must be absent altogether, also for the row with an empty password.
    QVERIFY(!settings.contains("servers/" + id + "/password"));

    const ServerConfig back = ConnectDialog::loadServerConfig(id);
    QCOMPARE(back.nickname, cfg.nickname);
    QCOMPARE(back.altNickname, cfg.altNickname);
    QCOMPARE(back.realName, cfg.realName);
    QCOMPARE(back.authMethod, cfg.authMethod);
    QCOMPARE(back.password, QString()); // the group holds none
    QCOMPARE(KeyringAnswer::storedPassword(id), cfg.password);
    QCOMPARE(back.autojoinChannels, cfg.autojoinChannels);
    QCOMPARE(back.encoding, cfg.encoding);
    QCOMPARE(back.useSsl, true);
    QCOMPARE(ConnectDialog::loadServerConfig(otherId).nickname, QStringLiteral("other"));

    const PasswordStore::Result entry = KeyringAnswer::read(id);
    // An empty password is not stored as an empty entry; there is no entry at all.
    QCOMPARE(entry.status, password.isEmpty() ? PasswordStore::Status::NotFound
                                              : PasswordStore::Status::Ok);
    // Every text contains the empty string, so the check below would fail for the row without a
    // password.
    if (!password.isEmpty())
        QVERIFY(!settingsFileText().contains(password));
}

void tst_ProfileStore::clearTextPasswordMigration()
{
    const QString id = QStringLiteral("legacy.example_6667");
    {
        QSettings settings;
        settings.setValue("servers/" + id + "/nickname", "old");
        settings.setValue("servers/" + id + "/password", "legacy-secret");
    }
    // While the group still holds a clear-text password, loading returns it with the other fields;
    // saving this same object is what moves it to the keyring.
    ServerConfig cfg = ConnectDialog::loadServerConfig(id);
    QCOMPARE(cfg.password, QStringLiteral("legacy-secret"));
    QCOMPARE(cfg.nickname, QStringLiteral("old"));

    QVERIFY(KeyringAnswer::save(id, cfg));
    QVERIFY(!QSettings().contains("servers/" + id + "/password"));
    QVERIFY(!settingsFileText().contains(QLatin1String("legacy-secret")));
    QCOMPARE(KeyringAnswer::read(id).password, QStringLiteral("legacy-secret"));
    QCOMPARE(KeyringAnswer::storedPassword(id), QStringLiteral("legacy-secret"));

    // A keyring entry wins over a stale clear-text value.
    QSettings().setValue("servers/" + id + "/password", "stale");
    QCOMPARE(KeyringAnswer::storedPassword(id), QStringLiteral("legacy-secret"));
}

void tst_ProfileStore::emptyPasswordRemovesEntry()
{
    const QString id = QStringLiteral("clear.example_6667");
    ServerConfig cfg;
    cfg.password = QStringLiteral("to-be-cleared");
    QVERIFY(KeyringAnswer::save(id, cfg));
    // Planted by hand after the first save, which keeps no clear text. Now both places hold a
    // password, and saving an empty one must clear both.
    QSettings().setValue("servers/" + id + "/password", "clear-text");

    cfg.password.clear();
    QVERIFY(KeyringAnswer::save(id, cfg));
    QCOMPARE(KeyringAnswer::read(id).status, PasswordStore::Status::NotFound);
    QVERIFY(!QSettings().contains("servers/" + id + "/password"));
    QCOMPARE(KeyringAnswer::storedPassword(id), QString());
}

void tst_ProfileStore::channelList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("channels");
    // Commas and blanks both separate, empty pieces are dropped and a missing "#" is added, so the
    // double blank and the double comma yield no channel.
    QTest::newRow("mixed separators") << "a, b  #c,,d" << QStringList{"#a", "#b", "#c", "#d"};
    QTest::newRow("blanks only") << "help linux" << QStringList{"#help", "#linux"};
    QTest::newRow("already marked") << "#help, #linux" << QStringList{"#help", "#linux"};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("separators only") << " , ,\t" << QStringList{};
    // Neither case nor repetition is evened out: "A a a" stays three channels.
    QTest::newRow("case and duplicates kept") << "A a a" << QStringList{"#A", "#a", "#a"};
}

void tst_ProfileStore::channelList()
{
    QFETCH(QString, text);
    QFETCH(QStringList, channels);
    QCOMPARE(ConnectDialog::parseChannelList(text), channels);
}

// Supplies main(). The class with Q_OBJECT is defined in this source file, so its generated moc
// code has to be included after it.
QTEST_MAIN(tst_ProfileStore)
#include "tst_profilestore.moc"
