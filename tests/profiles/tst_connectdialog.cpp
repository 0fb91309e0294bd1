// The connect dialog on the offscreen platform, over the real settings store
// and keyring: the list at start, the tie between form and row, list editing
// with its boxes, Connect's checks and result, painting and look.

#include "KeyringAnswer.h"
#include "ConnectDialog.h"
#include "Gestures.h"
#include "Looks.h"
#include "ModalAnswerer.h"
#include "PasswordStore.h"
#include "ServerEditDialog.h"
#include "ServerListDelegate.h"
#include "LockedKeyring.h"
#include "StoppedKeyring.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QtTest>

#include <memory>

namespace {

// The first three lists hold ids of the form "host_port", while the history holds addresses of the
// form "host:port". Mixing the two in a test's set-up gives entries the dialog takes for something
// else.
const QString FavoritesKey = QStringLiteral("servers/favorites");
const QString DeletedKey = QStringLiteral("servers/deletedDefaultServers");
const QString CustomKey = QStringLiteral("servers/customList");
const QString HistoryKey = QStringLiteral("connection/history");

QString defaultAddress() { return ConnectDialog::defaultServerAddress(); }
QString defaultHost() { return defaultAddress().section(QLatin1Char(':'), 0, 0); }
// Turns "host:port" into the "host_port" form used as settings group and keyring name. The result
// is dereferenced without a check, so this pattern is only for addresses known to have an id.
QString defaultId() { return *ConnectDialog::addressToId(defaultAddress()); }
// A built-in other than the default one, for cases that need two.
QString otherBuiltIn() { return ConnectDialog::defaultServers().at(5); }
QString otherBuiltInId() { return *ConnectDialog::addressToId(otherBuiltIn()); }

// A new QSettings object on each call reads the same store as the dialog, by the organisation and
// application names set in initTestCase(). A key that is absent gives an empty list, so "nothing
// stored" and "stored empty" look alike.
QStringList stored(const QString& key) { return QSettings().value(key).toStringList(); }

// When VELKORO_SHOT_DIR names a folder, the look tests leave their grabs
// there for a person to look at.
void keepShot(const QImage& image, const QString& name)
{
    // Unset and empty count the same: nothing is written. The folder is made when it is missing,
    // and a picture that cannot be saved does not fail a test.
    const QString dir = qEnvironmentVariable("VELKORO_SHOT_DIR");
    if (!dir.isEmpty() && QDir().mkpath(dir))
        image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Compares channel by channel and ignores alpha. With a tolerance of 24, a channel of 0x33, which
// is 51, accepts 27 to 75. This lets the softened edge pixels of a drawn shape count as its
// colour.
bool closeTo(const QColor& a, const QColor& b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Takes the list by value, so the caller's own order is left alone. Tests compare the dialog's
// rows with this result; rows with the favourite mark sort by the mark first, so the mark is added
// after sorting.
QStringList sortedAddresses(QStringList addresses)
{
    std::sort(addresses.begin(), addresses.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return addresses;
}

// Fills the fields with values that differ from the defaults for an unknown server, so a test can
// tell a kept field from one that was reset. The alternative nickname is derived: "stored" gives
// "stored_".
void storeProfile(const QString& id, const QString& nick, bool ssl = false,
                  const QStringList& channels = {}, const QString& password = {})
{
    ServerConfig cfg;
    cfg.nickname = nick;
    cfg.altNickname = nick + QLatin1Char('_');
    cfg.realName = QStringLiteral("Stored Name");
    cfg.authMethod = QStringLiteral("SASL PLAIN");
    cfg.password = password;
    cfg.encoding = QStringLiteral("KOI8-U");
    cfg.autojoinChannels = channels;
    cfg.useSsl = ssl;
    // A failure in here leaves only this helper. The calling test is marked as failed but runs on,
    // so its later checks may fail as a consequence.
    QVERIFY(KeyringAnswer::save(id, cfg));
}

} // namespace

// Tests write settings and keyring entries first and call open() after that, because the dialog
// reads its list and start row when it is built. Windows are answered by a ModalAnswerer whose
// answers are queued before the click, since the click returns only when the modal window has
// closed.
class tst_ConnectDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void firstStart();
    void sortIgnoresCase();
    void startSelection_data();
    void startSelection();
    void tieBetweenFormAndRow_data();
    void tieBetweenFormAndRow();
    void connectValidation_data();
    void connectValidation();
    void nicknameRefused_data();
    void nicknameRefused();
    void connectResult_data();
    void connectResult();
    void history_data();
    void history();
    void addServer_data();
    void addServer();
    void editServer_data();
    void editServer();
    void editRestoresFavoriteMark();
    void deleteServer_data();
    void deleteServer();
    void contextMenu();
    void editPassword_data();
    void editPassword();
    void passwordFollowsAddressReadLater();
    void failedRemovalIsReported_data();
    void failedRemovalIsReported();
    void unreadablePasswordIsKept_data();
    void unreadablePasswordIsKept();
    void lockedKeyringPromptIsWaitedOn();
    void serverEditorRefusesNickname_data();
    void serverEditorRefusesNickname();
    void portValidator_data();
    void portValidator();
    void serverEditor_data();
    void serverEditor();
    void comboArrow_data();
    void comboArrow();
    void rowPainting_data();
    void rowPainting();
    void listColours_data();
    void listColours();
    void focusMark_data();
    void focusMark();
    void theme_data();
    void theme();
    void themeSheetText_data();
    void themeSheetText();
    void buttonsLookAlike_data();
    void buttonsLookAlike();

private:
    void open();
    // Never returns null: a wrong name ends the whole run with a message. Tests can therefore use
    // the result directly, but a widget renamed in the dialog stops every later test as well.
    template <typename T> T* child(const char* name) const
    {
        T* widget = m_dialog->findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }
    QLineEdit* edit(const char* name) const { return child<QLineEdit>(name); }
    QListWidget* list() const { return child<QListWidget>("serverListWidget"); }
    QStringList rows() const;
    QString currentRow() const;
    void selectRow(const QString& text);
    bool clickConnect(ModalAnswerer& script);

    std::unique_ptr<ConnectDialog> m_dialog;
};

void tst_ConnectDialog::initTestCase()
{
    // init() clears the settings and removes keyring entries. When this check fails, Qt Test runs
    // none of the test functions, so nothing is cleared outside the prepared environment.
    QVERIFY2(qEnvironmentVariableIsSet("VELKORO_TEST_TMP"), "run through scripts/test-env");
    // A QSettings object made without arguments finds its store by these two names, so they have
    // to be set before the first one is made.
    QCoreApplication::setOrganizationName(QStringLiteral("Velkoro"));
    QCoreApplication::setApplicationName(QStringLiteral("Velkoro"));
}

void tst_ConnectDialog::init()
{
    // The old dialog goes before the store is emptied, so it cannot act on settings that already
    // belong to the next test.
    m_dialog.reset();
    QSettings().clear();
    // Keyring entries outlive the settings; drop the ones these tests use.
    for (const QString& id : {defaultId(), otherBuiltInId(), QStringLiteral("own.example_6667"),
                              QStringLiteral("typed.example_6697"), QStringLiteral("fav.example_6667"),
                              QStringLiteral("zero.example_80"), QStringLiteral("new.example_6697"),
                              QStringLiteral("_6667")})
        QCOMPARE(KeyringAnswer::remove(id).status, PasswordStore::Status::Ok);
}

void tst_ConnectDialog::cleanup()
{
    // Past the pause a frozen keyring leaves, for the next test's init().
    QVERIFY(StoppedKeyring::waitUntilAnswering());
}

void tst_ConnectDialog::open()
{
    // The new dialog is built before the one held so far is destroyed. A test that wants to see
    // what a later start shows therefore resets m_dialog itself first, as editServer() does.
    m_dialog = std::make_unique<ConnectDialog>(nullptr);
}

QStringList tst_ConnectDialog::rows() const
{
    QStringList texts;
    for (int i = 0; i < list()->count(); ++i)
        texts << list()->item(i)->text();
    return texts;
}

QString tst_ConnectDialog::currentRow() const
{
    // No current row gives an empty string, which compares equal to the "" used in the data
    // tables.
    return list()->currentItem() ? list()->currentItem()->text() : QString();
}

void tst_ConnectDialog::selectRow(const QString& text)
{
    // The whole row text has to fit, so a favourite is found only with its mark in front. A
    // missing row fails the test but returns only from this helper.
    const QList<QListWidgetItem*> found = list()->findItems(text, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(text));
    list()->setCurrentItem(found.first());
}

// Clicks Connect and waits for the outcome: accepted, or the button usable again after a refusal.
// A refusal box is answered inside click(), so in that case the wait ends at once. Running out of
// time is no failure here; the dialog is then simply not accepted. Windows that went unanswered
// only give a warning, and callers check for them where it matters.
bool tst_ConnectDialog::clickConnect(ModalAnswerer& script)
{
    auto* button = child<QPushButton>("connectButton");
    button->click();
    // Connect may first wait for the server's password from the keyring.
    (void)QTest::qWaitFor([&] { return m_dialog->result() == QDialog::Accepted || button->isEnabled(); },
                          KeyringAnswer::DefaultTimeoutMs);
    if (!script.allAnswered())
        qWarning("unanswered or unexpected windows: %s", qPrintable(script.failures().join(", ")));
    return m_dialog->result() == QDialog::Accepted;
}

// ---------------------------------------------------------------------------

void tst_ConnectDialog::firstStart()
{
    open();
    const QStringList texts = rows();
    // The number of built-in servers. sortIgnoresCase() and the indexes in startSelection_data()
    // rely on it too, so a change to the list has to be followed in those places.
    QCOMPARE(texts.size(), 72);
    QCOMPARE(texts, sortedAddresses(ConnectDialog::defaultServers()));
    QCOMPARE(currentRow(), defaultAddress());
    // The form is filled from the selected row, host and port apart. The host stands both as text
    // and as placeholder, while the nickname and the other personal fields show only their hints.
    QCOMPARE(edit("serverEdit")->text(), defaultHost());
    QCOMPARE(edit("serverEdit")->placeholderText(), defaultHost());
    QCOMPARE(edit("portEdit")->text(), QStringLiteral("6667"));
    QVERIFY(edit("nickEdit")->text().isEmpty());
    QVERIFY(edit("realNameEdit")->text().isEmpty());
    QVERIFY(edit("channelsEdit")->text().isEmpty());
    QCOMPARE(edit("nickEdit")->placeholderText(), QStringLiteral("Type your nickname"));
    QCOMPARE(edit("realNameEdit")->placeholderText(), QStringLiteral("Type your real name (optional)"));
    QVERIFY(!child<QCheckBox>("sslCheck")->isChecked());
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Connect to IRC Server"));
    // Loading seeds every listed server's address and nothing else.
    QCOMPARE(QSettings().value("servers/" + defaultId() + "/address").toString(), defaultAddress());
    // Built-in servers get their address stored but must not enter the custom list, which is for
    // servers the user added.
    QVERIFY(stored(CustomKey).isEmpty());
}

// Hosts that differ only in case are two rows; upper-case hosts sort among
// the lower-case ones, not before them.
void tst_ConnectDialog::sortIgnoresCase()
{
    // The list is stored as ids in a deliberately wrong order. Each one must come out as a row
    // with a colon, "Zeta.example_6667" as "Zeta.example:6667".
    QSettings().setValue(CustomKey, QStringList{"Zeta.example_6667", "alpha.example_6667", "Beta.example_6667",
                                                "beta.example_6667", "IRC.MIDDLE.example_6667"});
    open();
    const QStringList texts = rows();
    QCOMPARE(texts.size(), 72 + 5);
    // A missing row gives -1, so none of the position checks can pass for it.
    const auto at = [&](const char* address) { return texts.indexOf(QLatin1String(address)); };
    QCOMPARE(at("alpha.example:6667"), 0);
    // The two spellings are equal when case is ignored, so their order among themselves is left
    // open. They only have to share positions 1 and 2, right after "alpha.example".
    QVERIFY(at("Beta.example:6667") == 1 || at("Beta.example:6667") == 2);
    QVERIFY(at("beta.example:6667") == 1 || at("beta.example:6667") == 2);
    QCOMPARE(texts.last(), QStringLiteral("Zeta.example:6667"));
    // Among the built-ins, between "irc.mibbit.net" and "irc.mozilla.org".
    QCOMPARE(at("IRC.MIDDLE.example:6667"), at("irc.mibbit.net:6667") + 1);
    QCOMPARE(at("IRC.MIDDLE.example:6667"), at("irc.mozilla.org:6667") - 1);
    QCOMPARE(texts, sortedAddresses(texts));
}

void tst_ConnectDialog::startSelection_data()
{
    QTest::addColumn<QStringList>("favorites");
    QTest::addColumn<QStringList>("history");
    QTest::addColumn<bool>("deleteAllBuiltIns");
    QTest::addColumn<QStringList>("firstRows");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("serverField");
    QTest::addColumn<QString>("nickField");
    QTest::addColumn<QStringList>("customList");

    // Two built-ins far apart in the list of 72. The favourites are then not next to each other,
    // and moving them to the top shows.
    const QString a = ConnectDialog::defaultServers().at(3);
    const QString z = ConnectDialog::defaultServers().at(70);
    const QString fa = FavMarker + a, fz = FavMarker + z, fd = FavMarker + defaultAddress();
    // Favourites are sorted among themselves by address, and the mark is put in front afterwards
    // to get the expected first rows.
    const QStringList favs = sortedAddresses({a, z, defaultAddress()});
    QStringList favRows;
    for (const QString& f : favs)
        favRows << FavMarker + f;

    // The favourites take the top of the list, but the start row is still the default server. It
    // is expected with its mark, because it is a favourite itself.
    QTest::newRow("favourites first, default still selected")
        << QStringList{*ConnectDialog::addressToId(a), *ConnectDialog::addressToId(z), defaultId()}
        << QStringList{} << false << favRows << fd << defaultHost() << "" << QStringList{};
    QTest::newRow("last history entry is listed")
        << QStringList{} << QStringList{defaultAddress(), a} << false << QStringList{} << a
        << a.section(':', 0, 0) << "" << QStringList{};
    // The last history entry is not in the list. It becomes a row at the end, is selected with its
    // stored profile in the form, and its id is added to the custom list.
    QTest::newRow("last history entry typed by hand")
        << QStringList{} << QStringList{a, "own.example:6697"} << false << QStringList{}
        << "own.example:6697" << "own.example" << "saved" << QStringList{"own.example_6697"};
    // "::1:6667" cannot be split into one host and one port. The start row falls back to the
    // default server, not to the older valid entry before it.
    QTest::newRow("last history entry with two colons is ignored")
        << QStringList{} << QStringList{a, "::1:6667"} << false << QStringList{} << defaultAddress()
        << defaultHost() << "" << QStringList{};
    // With every built-in deleted and no history there is nothing to select, so the form stays
    // empty and the port is only hinted at.
    QTest::newRow("nothing listed")
        << QStringList{} << QStringList{} << true << QStringList{} << "" << "" << "" << QStringList{};
}

void tst_ConnectDialog::startSelection()
{
    QFETCH(QStringList, favorites);
    QFETCH(QStringList, history);
    QFETCH(bool, deleteAllBuiltIns);
    QFETCH(QStringList, firstRows);
    QFETCH(QString, current);
    QFETCH(QString, serverField);
    QFETCH(QString, nickField);
    QFETCH(QStringList, customList);

    QSettings settings;
    settings.setValue(FavoritesKey, favorites);
    settings.setValue(HistoryKey, history);
    if (deleteAllBuiltIns) {
        QStringList ids;
        for (const QString& address : ConnectDialog::defaultServers())
            ids << *ConnectDialog::addressToId(address);
        settings.setValue(DeletedKey, ids);
    }
    // Stored for every row of the table, though only the typed history entry names this server. In
    // the other rows it also shows that a stored profile alone does not make a server appear in
    // the list.
    storeProfile(QStringLiteral("own.example_6697"), QStringLiteral("saved"), true, {"#own"});
    settings.sync();

    open();
    // mid() takes as many rows as are expected. With no favourites both sides are empty and the
    // order is left to the other tests.
    QCOMPARE(rows().mid(0, firstRows.size()), firstRows);
    QCOMPARE(currentRow(), current);
    QCOMPARE(edit("serverEdit")->text(), serverField);
    QCOMPARE(edit("nickEdit")->text(), nickField);
    QCOMPARE(stored(CustomKey), customList);
    if (!customList.isEmpty()) {
        // This row stands at the very end, and the channel and TLS box show that its stored
        // profile reached the form, not just its address.
        QCOMPARE(rows().last(), current);
        QCOMPARE(edit("channelsEdit")->text(), QStringLiteral("#own"));
        QVERIFY(child<QCheckBox>("sslCheck")->isChecked());
    }
    if (deleteAllBuiltIns) {
        QCOMPARE(list()->count(), 0);
        QVERIFY(edit("portEdit")->text().isEmpty());
        QCOMPARE(edit("portEdit")->placeholderText(), QStringLiteral("6667"));
    }
}

void tst_ConnectDialog::tieBetweenFormAndRow_data()
{
    // Tied means that the form still stands for the row it was filled from. On Connect a tied form
    // is written into that row's profile, while an untied one leaves the profile as it was.
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("tied");
    QTest::newRow("as selected") << "none" << true;
    QTest::newRow("host typed and deleted") << "retype" << false;
    QTest::newRow("port changed and back") << "port" << false;
    QTest::newRow("other row and back") << "reselect" << true;
    QTest::newRow("leading zero port row") << "zeros" << true;
}

void tst_ConnectDialog::tieBetweenFormAndRow()
{
    QFETCH(QString, action);
    QFETCH(bool, tied);

    const bool zeros = action == QLatin1String("zeros");
    // The port counts as a number, so "0080" and "80" name the same server and the id ends in 80.
    // The row keeps the text as stored, but the port field shows the plain number.
    const QString id = zeros ? QStringLiteral("zero.example_80") : defaultId();
    storeProfile(id, QStringLiteral("stored"), false, {}, QStringLiteral("kept-secret"));
    if (zeros) {
        // A stored address with leading zeros names the server by its number.
        QSettings().setValue(CustomKey, QStringList{"zero.example_80"});
        QSettings().setValue("servers/zero.example_80/address", "zero.example:0080");
        QSettings().setValue(HistoryKey, QStringList{"zero.example:0080"});
    }
    open();

    if (action == QLatin1String("retype")) {
        // The text ends up as it was, yet typing alone unties the form. Only picking a row again,
        // as the "reselect" case does, ties it anew.
        QTest::keyClick(edit("serverEdit"), Qt::Key_X);
        QTest::keyClick(edit("serverEdit"), Qt::Key_Backspace);
    } else if (action == QLatin1String("port")) {
        edit("portEdit")->setText(QStringLiteral("6668"));
        edit("portEdit")->setText(QStringLiteral("6667"));
    } else if (action == QLatin1String("reselect")) {
        selectRow(otherBuiltIn());
        selectRow(defaultAddress());
    } else if (action == QLatin1String("zeros")) {
        QCOMPARE(currentRow(), QStringLiteral("zero.example:0080"));
        QCOMPARE(edit("portEdit")->text(), QStringLiteral("80"));
    }
    QCOMPARE(edit("nickEdit")->text(), QStringLiteral("stored"));

    // The blanks must be trimmed, the emptied real name has to be stored as empty, and "a b" has
    // to become the two channels "#a" and "#b". The TLS box is switched on against a stored value
    // of off, so each field shows whether it was written.
    edit("nickEdit")->setText(QStringLiteral("  typed  "));
    edit("realNameEdit")->clear();
    edit("channelsEdit")->setText(QStringLiteral("a b"));
    child<QCheckBox>("sslCheck")->setChecked(true);
    ModalAnswerer script;
    QVERIFY(clickConnect(script));

    // Two things are compared: what is now stored under the id, and what the dialog hands over for
    // this connection. They differ when the form is not tied.
    const ServerConfig after = ConnectDialog::loadServerConfig(id);
    const ServerConfig result = m_dialog->activeServerConfig();
    if (tied) {
        QCOMPARE(after.nickname, QStringLiteral("typed"));
        QCOMPARE(after.realName, QString());
        QCOMPARE(after.autojoinChannels, (QStringList{"#a", "#b"}));
        QCOMPARE(after.useSsl, true);
        // The form has no field for the alternative nickname, the login method, the encoding or
        // the password. Writing the form back must leave them as stored.
        QCOMPARE(after.altNickname, QStringLiteral("stored_"));
        QCOMPARE(after.authMethod, QStringLiteral("SASL PLAIN"));
        QCOMPARE(after.encoding, QStringLiteral("KOI8-U"));
        QCOMPARE(KeyringAnswer::storedPassword(id), QStringLiteral("kept-secret"));
        // An emptied field is filled again from the form for the result only.
        QCOMPARE(result.nickname, QStringLiteral("typed"));
        QCOMPARE(result.realName, QString());
    } else {
        QCOMPARE(after.nickname, QStringLiteral("stored"));
        QCOMPARE(after.useSsl, false);
        // The stored profile's own values win over the form.
        QCOMPARE(result.nickname, QStringLiteral("stored"));
        QCOMPARE(result.realName, QStringLiteral("Stored Name"));
        // The stored profile has no channels, so the form's fill the gap. TLS is used when either
        // the profile or the box asks for it: stored off and box on gives on.
        QCOMPARE(result.autojoinChannels, (QStringList{"#a", "#b"}));
        QCOMPARE(result.useSsl, true);
    }
    // Tied or not, the password comes from the keyring entry of the server, since the form has
    // none to offer.
    QCOMPARE(result.password, QStringLiteral("kept-secret"));
}

void tst_ConnectDialog::connectValidation_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("error");

    const QString both = QStringLiteral("Server and nickname are required!");
    const QString server = QStringLiteral("Server is required!");
    const QString nick = QStringLiteral("Nickname is required!");
    const QString range = QStringLiteral("Port must be between 1 and 65535");
    QTest::newRow("blank server") << "   " << "6667" << "bob" << server;
    QTest::newRow("empty nickname") << "h.example" << "6667" << "  " << nick;
    QTest::newRow("both empty") << "" << "6667" << "" << both;
    // The server is missing and the port is out of range, but only the first problem is told. A
    // second box would find no answer in the script and fail the test.
    QTest::newRow("both wrong: first box only") << "" << "0" << "bob" << server;
    QTest::newRow("port 0") << "h.example" << "0" << "bob" << range;
    QTest::newRow("port 65536") << "h.example" << "65536" << "bob" << range;
    QTest::newRow("port -1") << "h.example" << "-1" << "bob" << range;
    QTest::newRow("port letters") << "h.example" << "abc" << "bob" << range;
    QTest::newRow("port empty") << "h.example" << "" << "bob" << range;
    QTest::newRow("port 1") << "h.example" << "1" << "bob" << "";
    // The blanks around the host are dropped before use, so this counts as a valid server and its
    // history entry is "h.example:65535".
    QTest::newRow("port 65535") << " h.example " << "65535" << "bob" << "";
}

void tst_ConnectDialog::connectValidation()
{
    QFETCH(QString, server);
    QFETCH(QString, port);
    QFETCH(QString, nick);
    QFETCH(QString, error);

    // A known entry to start from. After a refused attempt it must still be the only one, which
    // shows that the checks come before anything is recorded.
    QSettings().setValue(HistoryKey, QStringList{"before:1"});
    open();
    // setText() puts in any text, including "abc" or "-1", whether or not typing would allow it.
    // The check made by Connect is thus tested by itself.
    edit("serverEdit")->setText(server);
    edit("portEdit")->setText(port);
    edit("nickEdit")->setText(nick);

    ModalAnswerer script;
    // An answer is queued only when a box is expected. Either surprise fails allAnswered(): a box
    // nobody expected, or an expected one that never came.
    if (!error.isEmpty())
        script.answerBox();
    const bool accepted = clickConnect(script);
    QVERIFY(script.allAnswered());
    QCOMPARE(accepted, error.isEmpty());
    if (!error.isEmpty()) {
        QCOMPARE(script.titles(), QStringList{"Error"});
        QCOMPARE(script.texts(), QStringList{error});
        QCOMPARE(stored(HistoryKey), QStringList{"before:1"});
    } else {
        QCOMPARE(stored(HistoryKey).last(), server.trimmed() + ':' + port);
        QCOMPARE(m_dialog->server(), server.trimmed());
        QCOMPARE(m_dialog->port(), port.toInt());
    }
}

void tst_ConnectDialog::nicknameRefused_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("storedAlt"); // alternative nickname of the stored profile
    QTest::addColumn<QString>("reason");     // empty: Connect goes ahead

    const QString space = QStringLiteral("A nickname cannot contain spaces.");
    QTest::newRow("space inside") << "my nick" << "" << space;
    QTest::newRow("tab") << "my\tnick" << "" << space;
    QTest::newRow("comma") << "a,b" << "" << QStringLiteral("A nickname cannot contain \u201C,\u201D.");
    // A carriage return would end the NICK line and let the rest count as a command of its own. It
    // is refused like a blank, with the same message.
    QTest::newRow("line break") << "nick\rQUIT" << "" << space;
    QTest::newRow("control character") << QStringLiteral("ni\x01ck") << ""
                                       << QStringLiteral("A nickname cannot contain control characters.");
    QTest::newRow("leading colon") << ":nick" << ""
                                   << QStringLiteral("A nickname cannot begin with \u201C:\u201D.");
    QTest::newRow("leading hash") << "#nick" << ""
                                  << QStringLiteral("A nickname cannot begin with \u201C#\u201D.");
    // The nickname in the form is fine and the stored alternative is not. The form does not show
    // the alternative, so the message has to say which of the two is meant.
    QTest::newRow("bad alternative") << "good" << "good two" << space;
    QTest::newRow("plain") << "nick" << "nick_" << "";
    QTest::newRow("blanks around are trimmed") << "  nick  " << "" << "";
    QTest::newRow("letters of any script") << QStringLiteral("\u041D\u0438\u043A") << "" << "";
    QTest::newRow("brackets and dashes") << "[n]ick-|^_`{}" << "" << "";
}

// What no server takes as a nickname is refused before anything is stored,
// so the window never sends a NICK line that cannot register.
void tst_ConnectDialog::nicknameRefused()
{
    QFETCH(QString, nick);
    QFETCH(QString, storedAlt);
    QFETCH(QString, reason);

    // Only the alternative nickname is set in the stored profile, and the history makes this
    // server the start row. The form is therefore tied, and an accepted Connect would write the
    // nickname into this profile.
    ServerConfig cfg;
    cfg.altNickname = storedAlt;
    QVERIFY(KeyringAnswer::save(defaultId(), cfg));
    QSettings().setValue(HistoryKey, QStringList{defaultAddress()});
    open();
    edit("nickEdit")->setText(nick);

    ModalAnswerer script;
    if (!reason.isEmpty())
        script.answerBox();
    const bool accepted = clickConnect(script);
    QVERIFY(script.allAnswered());
    QCOMPARE(accepted, reason.isEmpty());
    if (reason.isEmpty()) {
        QCOMPARE(m_dialog->activeServerConfig().nickname, nick.trimmed());
        return;
    }
    QCOMPARE(script.titles(), QStringList{QStringLiteral("Invalid nickname")});
    // The message opens by naming the nickname concerned and closes with the reason, so the two
    // parts are checked apart and the words between them are free to change.
    QVERIFY2(script.texts().first().endsWith(reason), qPrintable(script.texts().first()));
    QVERIFY(script.texts().first().contains(storedAlt.isEmpty() ? QLatin1String("The nickname")
                                                                : QLatin1String("The alternative nickname")));
    // The form is tied to the row, yet its nickname was not written.
    QCOMPARE(ConnectDialog::loadServerConfig(defaultId()).nickname, QString());
}

void tst_ConnectDialog::connectResult_data()
{
    QTest::addColumn<bool>("storedProfile");
    QTest::addColumn<bool>("storedSsl");
    QTest::addColumn<bool>("boxChecked");
    QTest::addColumn<bool>("resultSsl");
    QTest::newRow("unknown server, box off") << false << false << false << false;
    QTest::newRow("unknown server, box on") << false << false << true << true;
    // TLS is on when either side asks for it: stored on and box off still gives on. An unticked
    // box therefore does not turn off the encryption a profile was stored with.
    QTest::newRow("stored TLS wins over the box") << true << true << false << true;
    QTest::newRow("stored plain, box on") << true << false << true << true;
}

void tst_ConnectDialog::connectResult()
{
    QFETCH(bool, storedProfile);
    QFETCH(bool, storedSsl);
    QFETCH(bool, boxChecked);
    QFETCH(bool, resultSsl);

    // A server outside the list, so the form is never tied to a row.
    if (storedProfile)
        storeProfile(QStringLiteral("typed.example_6697"), QStringLiteral("stored"), storedSsl, {"#s"});
    // The history makes this server a row and selects it at the start, which also puts its stored
    // values into the form before the test overwrites them.
    QSettings().setValue(HistoryKey, QStringList{"typed.example:6697"});
    open();
    // The history row is selected; a trailing blank unties the form but
    // still names the same server.
    edit("serverEdit")->setText(QStringLiteral("typed.example "));
    edit("nickEdit")->setText(QStringLiteral("formnick"));
    edit("channelsEdit")->setText(QStringLiteral("x"));
    child<QCheckBox>("sslCheck")->setChecked(boxChecked);
    ModalAnswerer script;
    QVERIFY(clickConnect(script));

    const ServerConfig result = m_dialog->activeServerConfig();
    // The checks below are about which source wins. With a stored profile, nickname and channels
    // come from it, "stored" and "#s", and what was typed is ignored. Without one the typed values
    // are used and the other fields get the defaults for a new server.
    QCOMPARE(result.useSsl, resultSsl);
    QCOMPARE(m_dialog->nickname(), result.nickname);
    if (storedProfile) {
        QCOMPARE(result.nickname, QStringLiteral("stored"));
        QCOMPARE(result.autojoinChannels, QStringList{"#s"});
        QCOMPARE(result.altNickname, QStringLiteral("stored_"));
        // The box was on or off in the form, but the form was not tied, so the stored value has to
        // be the old one.
        QCOMPARE(ConnectDialog::loadServerConfig("typed.example_6697").useSsl, storedSsl);
    } else {
        QCOMPARE(result.nickname, QStringLiteral("formnick"));
        QCOMPARE(result.autojoinChannels, QStringList{"#x"});
        QCOMPARE(result.authMethod, QStringLiteral("NickServ (/nickserv IDENTIFY)"));
        QCOMPARE(result.encoding, QStringLiteral("UTF-8 (Unicode)"));
        QVERIFY(result.altNickname.isEmpty());
        QVERIFY(result.password.isEmpty());
    }
}

void tst_ConnectDialog::history_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("connectTo");
    QTest::addColumn<QStringList>("after");

    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << QStringLiteral("h%1.example:6667").arg(i);
    QTest::newRow("first") << QStringList{} << "a.example:6667" << QStringList{"a.example:6667"};
    // Connecting to a known server moves its entry to the end instead of adding a second one. The
    // last entry is the one the next start selects.
    QTest::newRow("same twice moves to the end")
        << QStringList{"a.example:6667", "b.example:6667"} << "a.example:6667"
        << QStringList{"b.example:6667", "a.example:6667"};
    QTest::newRow("case-distinct hosts are two entries")
        << QStringList{"A.example:6667"} << "a.example:6667"
        << QStringList{"A.example:6667", "a.example:6667"};
    QTest::newRow("eleventh drops the oldest") << ten << "new.example:6667"
                                               << (ten.mid(1) << "new.example:6667");
    // Twelve stored entries and a new one make thirteen. Ten are kept: x, y and h0 fall out, h1 to
    // h9 stay, and the new one comes last.
    QTest::newRow("over-long stored list is cut") << (QStringList{"x:1", "y:1"} + ten)
                                                  << "new.example:6667"
                                                  << (ten.mid(1) << "new.example:6667");
}

void tst_ConnectDialog::history()
{
    QFETCH(QStringList, before);
    QFETCH(QString, connectTo);
    QFETCH(QStringList, after);

    QSettings().setValue(HistoryKey, before);
    open();
    // Host and port are typed apart, so the dialog has to put the entry together again in the
    // "host:port" form.
    edit("serverEdit")->setText(connectTo.section(':', 0, 0));
    edit("portEdit")->setText(connectTo.section(':', 1, 1));
    edit("nickEdit")->setText(QStringLiteral("bob"));
    ModalAnswerer script;
    QVERIFY(clickConnect(script));
    QCOMPARE(stored(HistoryKey), after);
}

// ---------------------------------------------------------------------------
// List editing

void tst_ConnectDialog::addServer_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("boxTitle");
    QTest::addColumn<int>("rowDelta");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("customList");

    const QString def = defaultAddress();
    const QString other = otherBuiltIn();
    QTest::newRow("new server") << "new.example" << "6697" << true << "" << 1 << "new.example:6697"
                                << QStringList{"new.example_6697"};
    // An empty host is accepted by Add and gives the row ":6667" with the id "_6667". Connect is
    // the place that insists on a server.
    QTest::newRow("empty host") << "" << "6667" << true << "" << 1 << ":6667"
                                << QStringList{"_6667"};
    // Host and port join to "h.example:7000:6667", which has two colons and cannot be split again,
    // so it is refused.
    QTest::newRow("host holding a port") << "h.example:7000" << "6667" << true << "Invalid format"
                                         << 0 << def << QStringList{};
    // The address is listed already, though its row text begins with the favourite mark. The box
    // tells of it and the existing row becomes the current one.
    QTest::newRow("listed favourite") << def.section(':', 0, 0) << "6667" << true << "Add Server" << 0
                                      << FavMarker + def << QStringList{};
    // Adding a deleted built-in only takes it off the deleted list. It does not enter the custom
    // list, as it is built in again.
    QTest::newRow("deleted built-in comes back") << other.section(':', 0, 0) << other.section(':', 1)
                                                 << true << "" << 1 << other << QStringList{};
    QTest::newRow("cancelled") << "new.example" << "6697" << false << "" << 0 << FavMarker + def
                               << QStringList{};
}

void tst_ConnectDialog::addServer()
{
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(bool, accept);
    QFETCH(QString, boxTitle);
    QFETCH(int, rowDelta);
    QFETCH(QString, current);
    QFETCH(QStringList, customList);

    // The set-up hangs on the names of the data rows. Renaming a row in addServer_data() changes
    // what it tests unless the words compared here are changed too.
    const QString tag = QTest::currentDataTag();
    if (tag.startsWith(QLatin1String("listed")) || tag == QLatin1String("cancelled"))
        QSettings().setValue(FavoritesKey, QStringList{defaultId()});
    if (tag.startsWith(QLatin1String("deleted")))
        QSettings().setValue(DeletedKey, QStringList{otherBuiltInId()});
    open();
    const int before = list()->count();
    // Moves the selection away from the default server first. That it is current again afterwards
    // can then only come from the refused Add.
    if (tag.startsWith(QLatin1String("listed")))
        selectRow(rows().last());

    ModalAnswerer script;
    // Answers are used in the order they are queued: first the editor, then the box that may
    // follow it. click() below returns when both are gone.
    script.fillDialog({{"addressEdit", host}, {"portEdit", port}, {"nickEdit", "added"},
                       {"passwordEdit", "added-secret"}},
                      accept);
    if (!boxTitle.isEmpty())
        script.answerBox();
    child<QPushButton>("addButton")->click();
    QVERIFY(script.allAnswered());
    QCOMPARE(script.titles(), boxTitle.isEmpty() ? QStringList{} : QStringList{boxTitle});

    QCOMPARE(list()->count(), before + rowDelta);
    QCOMPARE(currentRow(), current);
    QCOMPARE(stored(CustomKey), customList);
    // Only the row about the deleted built-in starts with an entry in the deleted list, and only
    // there must the list end up empty.
    QVERIFY(stored(DeletedKey).isEmpty() || !tag.startsWith(QLatin1String("deleted")));
    if (rowDelta == 1) {
        const QString id = *ConnectDialog::addressToId(current);
        QCOMPARE(ConnectDialog::loadServerConfig(id).nickname, QStringLiteral("added"));
        QCOMPARE(KeyringAnswer::read(id).password, QStringLiteral("added-secret"));
        // Looks into the settings file itself, so the password would be found under whatever key
        // it was written. sync() first brings the file up to date with what is held in memory.
        QSettings settings;
        settings.sync();
        QFile file(settings.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("added-secret"));
        QCOMPARE(edit("nickEdit")->text(), QStringLiteral("added"));
        // Rows stay sorted after an Add.
        QCOMPARE(rows(), sortedAddresses(rows()));
    }
}

void tst_ConnectDialog::editServer_data()
{
    QTest::addColumn<QString>("start");     // row to edit
    QTest::addColumn<QString>("newHost");
    QTest::addColumn<QString>("newPort");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<QString>("expectRow"); // current row afterwards

    const QString def = defaultAddress();
    const QString defHost = def.section(':', 0, 0);
    const QString other = otherBuiltIn();
    // The editor's address is the row's own. This must not be taken for a clash with a listed
    // server, and saving has to work.
    QTest::newRow("same address keeps TLS") << def << defHost << "6667" << "" << def;
    QTest::newRow("built-in moved keeps TLS") << def << "moved.example" << "6697" << ""
                                              << "moved.example:6697";
    QTest::newRow("onto another listed row") << def << other.section(':', 0, 0) << other.section(':', 1)
                                             << "This server already exists in the list." << other;
    QTest::newRow("favourite moved loses its mark")
        << "fav.example:6667" << "fav2.example" << "6667" << "" << "fav2.example:6667";
    // The target address is a built-in that was deleted, so it is not in the list and there is no
    // clash. The edited row takes its place and the address leaves the deleted list.
    QTest::newRow("onto a deleted built-in") << "own.example:6667" << other.section(':', 0, 0)
                                             << other.section(':', 1) << "" << other;
    QTest::newRow("no row selected") << "" << "" << "" << "No server selected." << "";
}

void tst_ConnectDialog::editServer()
{
    QFETCH(QString, start);
    QFETCH(QString, newHost);
    QFETCH(QString, newPort);
    QFETCH(QString, boxText);
    QFETCH(QString, expectRow);

    // As in addServer(), the row's name decides on the set-up, here whether a built-in is marked
    // as deleted.
    const QString tag = QTest::currentDataTag();
    QSettings settings;
    settings.setValue(CustomKey, QStringList{"fav.example_6667", "own.example_6667"});
    settings.setValue(FavoritesKey, QStringList{"fav.example_6667"});
    if (tag.startsWith(QLatin1String("onto a deleted")))
        settings.setValue(DeletedKey, QStringList{otherBuiltInId()});
    settings.sync();
    if (!start.isEmpty()) {
        storeProfile(*ConnectDialog::addressToId(start), QStringLiteral("before"), true);
        // The history entry makes the row to be edited the start row, so the test does not have to
        // select it.
        settings.setValue(HistoryKey, QStringList{start});
    } else {
        // Deleting all the built-ins and emptying the custom list is how this case gets a dialog
        // with no row to select.
        QStringList all;
        for (const QString& address : ConnectDialog::defaultServers())
            all << *ConnectDialog::addressToId(address);
        settings.setValue(DeletedKey, all);
        settings.setValue(CustomKey, QStringList{});
    }
    open();
    const int before = list()->count();

    ModalAnswerer script;
    // With no row there is no editor, only the box. An editor answer queued here would never be
    // used and would fail the test.
    if (!start.isEmpty())
        script.fillDialog({{"addressEdit", newHost}, {"portEdit", newPort}, {"nickEdit", "after"}});
    if (!boxText.isEmpty())
        script.answerBox();
    child<QPushButton>("editButton")->click();
    QVERIFY(script.allAnswered());
    QCOMPARE(script.texts(), boxText.isEmpty() ? QStringList{} : QStringList{boxText});
    QCOMPARE(list()->count(), before);
    QCOMPARE(currentRow(), expectRow);
    if (start.isEmpty())
        return;

    const QString oldId = *ConnectDialog::addressToId(start);
    const QString newId = *ConnectDialog::addressToId(expectRow);
    // A refused edit must leave both sides untouched: the row keeps its old profile, and nothing
    // from the editor reaches the server already at that address.
    if (!boxText.isEmpty()) {
        QCOMPARE(ConnectDialog::loadServerConfig(oldId).nickname, QStringLiteral("before"));
        QCOMPARE(ConnectDialog::loadServerConfig(newId).nickname, QString());
        return;
    }
    const ServerConfig after = ConnectDialog::loadServerConfig(newId);
    QCOMPARE(after.nickname, QStringLiteral("after"));
    // The configuration the editor returns has TLS off, as serverEditor() checks, because the
    // editor has no box for it. The dialog has to carry the value over from the old profile, also
    // to a new address.
    QCOMPARE(after.useSsl, true);
    QCOMPARE(edit("nickEdit")->text(), QStringLiteral("after"));
    QVERIFY(!stored(FavoritesKey).contains(newId));
    if (newId != oldId) {
        // After a move nothing may stay behind under the old id, neither the profile nor the place
        // among the favourites.
        QVERIFY(!QSettings().contains("servers/" + oldId + "/nickname"));
        QVERIFY(!stored(FavoritesKey).contains(oldId));
    }

    // What the next dialog shows (the history would bring the old address back).
    m_dialog.reset();
    QSettings().remove(HistoryKey);
    open();
    QVERIFY(rows().contains(expectRow));
    if (newId != oldId)
        QVERIFY(!rows().contains(start) && !rows().contains(FavMarker + start));
    // A built-in moved elsewhere has to be noted as deleted, or the next start would list its old
    // address again. A custom server needs no such note, since it is simply no longer in the
    // custom list.
    QCOMPARE(stored(DeletedKey).contains(oldId), ConnectDialog::isDefaultServer(oldId) && newId != oldId);
    QVERIFY(!stored(DeletedKey).contains(newId));
}

// A deleted built-in that is still a favourite gets its star back at once
// when Edit gives a row its address.
void tst_ConnectDialog::editRestoresFavoriteMark()
{
    // The built-in is both a favourite and deleted. Deleting one keeps its place among the
    // favourites, as deleteServer() shows, so this state comes about in normal use.
    QSettings settings;
    settings.setValue(CustomKey, QStringList{"own.example_6667"});
    settings.setValue(FavoritesKey, QStringList{otherBuiltInId()});
    settings.setValue(DeletedKey, QStringList{otherBuiltInId()});
    settings.setValue(HistoryKey, QStringList{"own.example:6667"});
    settings.sync();
    open();
    QVERIFY(!rows().contains(FavMarker + otherBuiltIn()));

    ModalAnswerer script;
    script.fillDialog({{"addressEdit", otherBuiltIn().section(':', 0, 0)},
                       {"portEdit", otherBuiltIn().section(':', 1)}});
    child<QPushButton>("editButton")->click();
    QVERIFY(script.allAnswered());
    QCOMPARE(currentRow(), FavMarker + otherBuiltIn());
    QVERIFY(!rows().contains(QStringLiteral("own.example:6667")));
    QCOMPARE(stored(FavoritesKey), QStringList{otherBuiltInId()});
    QVERIFY(stored(DeletedKey).isEmpty());
}

void tst_ConnectDialog::deleteServer_data()
{
    QTest::addColumn<QString>("target");
    // Closing the box by its title bar must count as No, which is why it has a value of its own.
    QTest::addColumn<int>("answer");   // 0: No, 1: Yes, 2: title-bar close
    QTest::addColumn<bool>("removed");
    QTest::addColumn<bool>("stillFavorite");

    QTest::newRow("custom favourite, yes") << "own.example:6667" << 1 << true << false;
    // Unlike a custom server, a deleted built-in keeps its place among the favourites. It can come
    // back later, and its mark then comes with it.
    QTest::newRow("built-in favourite, yes") << defaultAddress() << 1 << true << true;
    QTest::newRow("answered no") << "own.example:6667" << 0 << false << true;
    QTest::newRow("closed") << defaultAddress() << 2 << false << true;
    QTest::newRow("no row selected") << "" << 0 << false << true;
}

void tst_ConnectDialog::deleteServer()
{
    QFETCH(QString, target);
    QFETCH(int, answer);
    QFETCH(bool, removed);
    QFETCH(bool, stillFavorite);

    // With no target the custom server still gets a profile and a password, so the test can show
    // that pressing Delete without a selection removes nothing.
    const QString id = target.isEmpty() ? QStringLiteral("own.example_6667")
                                        : *ConnectDialog::addressToId(target);
    QSettings settings;
    settings.setValue(CustomKey, QStringList{"own.example_6667"});
    settings.setValue(FavoritesKey, QStringList{id});
    settings.setValue(HistoryKey, QStringList{target.isEmpty() ? QStringLiteral("own.example:6667") : target});
    settings.sync();
    storeProfile(id, QStringLiteral("doomed"), false, {}, QStringLiteral("doomed-secret"));
    open();
    if (target.isEmpty())
        list()->setCurrentItem(nullptr);
    const int before = list()->count();

    ModalAnswerer script;
    // One handler serves both boxes. With no row selected the title is not "Delete Server", and
    // the box is simply accepted. Otherwise it checks that No is the default button, so that a
    // hasty Return deletes nothing, and then answers as the data row says.
    script.then([answer](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        if (box->windowTitle() != QLatin1String("Delete Server")) {
            box->accept();
            return;
        }
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
        QCOMPARE(box->button(QMessageBox::Yes)->objectName(), QStringLiteral("yesButton"));
        if (answer == 2)
            box->close();
        else
            box->button(answer ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    child<QPushButton>("deleteButton")->click();
    QVERIFY(script.allAnswered());

    QCOMPARE(list()->count(), before - (removed ? 1 : 0));
    QCOMPARE(stored(FavoritesKey).contains(id), stillFavorite);
    QCOMPARE(QSettings().contains("servers/" + id + "/nickname"), !removed);
    // The password has to go together with the profile, or it would stay in the keyring for a
    // server that is no longer listed.
    QCOMPARE(KeyringAnswer::read(id).status,
             removed ? PasswordStore::Status::NotFound : PasswordStore::Status::Ok);
    // The two lists are each other's counterpart. A custom server is removed by leaving the custom
    // list, a built-in by entering the deleted list, and a built-in is never in the custom list.
    QCOMPARE(stored(CustomKey).contains(id), !removed && !ConnectDialog::isDefaultServer(id));
    QCOMPARE(stored(DeletedKey).contains(id), removed && ConnectDialog::isDefaultServer(id));
}

void tst_ConnectDialog::contextMenu()
{
    open();
    // The rows need a laid out, visible window, because the menu finds the row by its position.
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    // Empty space below the rows: no menu. One that showed would be closed
    // by the answerer, which has no answer for it, and fail the test.
    {
        ModalAnswerer none;
        // The signal is emitted directly, as the list would do on a right click. The point is far
        // below the last row, so there is no item under it.
        emit list()->customContextMenuRequested(QPoint(5, 10000));
        QCOMPARE(none.windows(), QStringList{});
    }

    // A right click makes the row current and marks it as a favourite.
    const QString target = otherBuiltIn();
    QListWidgetItem* item = list()->findItems(target, Qt::MatchExactly).first();
    // A row outside the visible part has no usable position. Scrolling it into view makes its
    // centre a point the dialog can map back to this row.
    list()->scrollToItem(item);
    ModalAnswerer menus;
    menus.chooseFromMenu(QStringLiteral("Add to Favorites"));
    emit list()->customContextMenuRequested(centreOf(list(), item));
    QVERIFY(menus.allAnswered());
    // The marked row moves to the top and stays the current one. The form still shows the plain
    // host without the mark.
    QCOMPARE(rows().first(), FavMarker + target);
    QCOMPARE(currentRow(), FavMarker + target);
    QCOMPARE(edit("serverEdit")->text(), target.section(':', 0, 0));
    QCOMPARE(stored(FavoritesKey), QStringList{otherBuiltInId()});

    // The favourite is now the first row, which may be out of view after the scrolling before.
    list()->scrollToTop();
    menus.chooseFromMenu(QStringLiteral("Remove from Favorites"));
    emit list()->customContextMenuRequested(centreOf(list(), list()->item(0)));
    QVERIFY(menus.allAnswered());
    QVERIFY(!rows().contains(FavMarker + target));
    QCOMPARE(currentRow(), target);
    QVERIFY(stored(FavoritesKey).isEmpty());
    // Taking the mark away has to put the row back in its sorted place, so the list is the same as
    // at the first start.
    QCOMPARE(rows(), sortedAddresses(ConnectDialog::defaultServers()));
}

void tst_ConnectDialog::editPassword_data()
{
    // Needed beside the text, because "left alone" and "cleared" both have an empty password in
    // the table and expect opposite results: the old password kept, or the entry removed.
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("password"); // typed into the field
    QTest::addColumn<bool>("moved");
    QTest::newRow("left alone") << false << "" << false;
    QTest::newRow("replaced") << true << "new-secret" << false;
    QTest::newRow("cleared") << true << "" << false;
    QTest::newRow("left alone, address changed") << false << "" << true;
    QTest::newRow("replaced, address changed") << true << "new-secret" << true;
    QTest::newRow("cleared, address changed") << true << "" << true;
}

// The keyring follows the editor's password field: what is typed replaces
// the entry, an emptied field removes it, and the password moves with the
// profile when the address changes.
void tst_ConnectDialog::editPassword()
{
    QFETCH(bool, typed);
    QFETCH(QString, password);
    QFETCH(bool, moved);

    const QString oldId = QStringLiteral("own.example_6667");
    const QString newId = moved ? QStringLiteral("new.example_6697") : oldId;
    QSettings().setValue(CustomKey, QStringList{oldId});
    QSettings().setValue(HistoryKey, QStringList{"own.example:6667"});
    storeProfile(oldId, QStringLiteral("nick"), false, {}, QStringLiteral("old-secret"));
    open();

    ModalAnswerer script;
    script.then<ServerEditDialog>([&](ServerEditDialog* editor) {
        // As a person does, once the field shows the keyring's answer.
        auto* field = editor->findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
        // The field is filled when the keyring answers, which can be after the editor appeared.
        // Without the wait, typing would race against the old password coming in.
        QVERIFY(QTest::qWaitFor([field] { return !field->text().isEmpty(); }, KeyringAnswer::DefaultTimeoutMs));
        if (moved) {
            editor->findChild<QLineEdit*>(QStringLiteral("addressEdit"))->setText(QStringLiteral("new.example"));
            editor->findChild<QLineEdit*>(QStringLiteral("portEdit"))->setText(QStringLiteral("6697"));
        }
        if (typed)
            typeInto(editor->findChild<QLineEdit*>(QStringLiteral("passwordEdit")), password);
        editor->accept();
    });
    child<QPushButton>("editButton")->click();
    QVERIFY(script.allAnswered());

    // An untouched field has to mean the old password, an emptied one means none. The latter is
    // expected as a missing entry and not as one with empty text.
    const QString expected = typed ? password : QStringLiteral("old-secret");
    const PasswordStore::Result entry = KeyringAnswer::read(newId);
    QCOMPARE(entry.status, expected.isEmpty() ? PasswordStore::Status::NotFound : PasswordStore::Status::Ok);
    QCOMPARE(entry.password, expected);
    QCOMPARE(KeyringAnswer::storedPassword(newId), expected);
    // After a move the entry under the old address must be gone, whether the password was moved,
    // replaced or cleared.
    if (moved)
        QCOMPARE(KeyringAnswer::read(oldId).status, PasswordStore::Status::NotFound);
}

// The editor closed with a new address before the keyring gave the
// password: the password follows the profile once it is known.
void tst_ConnectDialog::passwordFollowsAddressReadLater()
{
    const QString oldId = QStringLiteral("own.example_6667");
    const QString newId = QStringLiteral("new.example_6697");
    QSettings().setValue(CustomKey, QStringList{oldId});
    QSettings().setValue(HistoryKey, QStringList{"own.example:6667"});
    storeProfile(oldId, QStringLiteral("nick"), false, {}, QStringLiteral("old-secret"));
    open();

    ModalAnswerer script;
    {
        // The keyring gives no answer as long as this object lives, so the block spans the whole
        // edit. The checks are after it, when the keyring can answer again.
        StoppedKeyring stopped;
        QVERIFY2(stopped.isStopped(), qPrintable(stopped.errorString()));
        // Does not wait for the password field, unlike editPassword(). The editor is accepted
        // while the password is still unknown to the dialog.
        script.then<ServerEditDialog>([](ServerEditDialog* editor) {
            editor->findChild<QLineEdit*>(QStringLiteral("addressEdit"))->setText(QStringLiteral("new.example"));
            editor->findChild<QLineEdit*>(QStringLiteral("portEdit"))->setText(QStringLiteral("6697"));
            editor->accept();
        });
        child<QPushButton>("editButton")->click();
        QVERIFY(script.allAnswered());
    }
    // The move happens after the editor has closed, so the new entry is read again and again until
    // the password is there. The old entry is checked second, with a wait of its own, since its
    // removal is a separate step.
    QTRY_COMPARE_WITH_TIMEOUT(KeyringAnswer::read(newId).password, QStringLiteral("old-secret"),
                              KeyringAnswer::DefaultTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(KeyringAnswer::read(oldId).status, PasswordStore::Status::NotFound,
                              KeyringAnswer::DefaultTimeoutMs);
    QCOMPARE(ConnectDialog::loadServerConfig(newId).nickname, QStringLiteral("nick"));
}

void tst_ConnectDialog::failedRemovalIsReported_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("password cleared in the editor") << "clear";
    QTest::newRow("server deleted") << "delete";
}

// A removal the keyring did not carry out is a failure the user hears of,
// since the password can come back: a locked keyring cannot remove it.
void tst_ConnectDialog::failedRemovalIsReported()
{
    QFETCH(QString, action);

    QSettings().setValue(CustomKey, QStringList{"own.example_6667"});
    QSettings().setValue(HistoryKey, QStringList{"own.example:6667"});
    storeProfile(QStringLiteral("own.example_6667"), QStringLiteral("nick"), false, {},
                 QStringLiteral("old-secret"));
    open();
    ModalAnswerer script;
    // Opens the editor a first time and leaves it by Cancel. Waiting for the field to fill makes
    // sure that the password was read before the keyring is locked.
    if (action == QLatin1String("clear")) {
        // The editor has shown the password once, so it is known to the dialog.
        script.then<ServerEditDialog>([](ServerEditDialog* editor) {
            auto* field = editor->findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
            QVERIFY(QTest::qWaitFor([field] { return !field->text().isEmpty(); }, KeyringAnswer::DefaultTimeoutMs));
            editor->reject();
        });
        child<QPushButton>("editButton")->click();
    }
    {
        LockedKeyring locked;
        QVERIFY2(locked.isLocked(), qPrintable(locked.errorString()));
        if (action == QLatin1String("clear")) {
            // Answers run in the order queued: the editor clears the field and saves, and the box
            // after it is the warning. In the other case the first answer confirms the deletion.
            script.then<ServerEditDialog>([](ServerEditDialog* editor) {
                typeInto(editor->findChild<QLineEdit*>(QStringLiteral("passwordEdit")), QString());
                editor->accept();
            });
            script.answerBox();
            child<QPushButton>("editButton")->click();
        } else {
            script.then<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
            script.answerBox();
            child<QPushButton>("deleteButton")->click();
        }
        QTRY_COMPARE(script.titles().size(), 1); // the warning comes with the keyring's answer
    }
    QVERIFY(script.allAnswered());
    QCOMPARE(script.titles(), QStringList{QStringLiteral("Password not removed")});
    QCOMPARE(script.texts(), QStringList{QStringLiteral(
        "The keyring is locked or did not answer, so the password for own.example:6667 was not "
        "removed and may come back later. Unlock the keyring and try again.")});
    // The locked keyring is gone by now, so the entry can be read. It still holds the password,
    // which shows that the warning told the truth.
    QCOMPARE(KeyringAnswer::read(QStringLiteral("own.example_6667")).password, QStringLiteral("old-secret"));
}

void tst_ConnectDialog::unreadablePasswordIsKept_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("keyringBack"); // when the action runs
    QTest::newRow("connect on the tied row") << "connect" << true;
    QTest::newRow("edit and save unchanged") << "edit" << true;
    QTest::newRow("edit and save while it hangs") << "edit" << false;
}

// The keyring hangs when the dialog opens, and answers again later: a
// password not read yet must not be taken for an empty one.
void tst_ConnectDialog::unreadablePasswordIsKept()
{
    QFETCH(QString, action);
    QFETCH(bool, keyringBack);

    storeProfile(defaultId(), QStringLiteral("stored"), false, {}, QStringLiteral("precious"));
    ModalAnswerer script;
    // The locals are captured by reference. This works because click() returns only when the
    // editor is closed, so the handler has run before they go out of scope and before they are
    // compared.
    auto editAndSave = [&](const QString& shownPassword, const QString& note, bool waitForAnswer) {
        QString shown, shownNote;
        script.then<ServerEditDialog>([&](ServerEditDialog* editor) {
            auto* password = editor->findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
            if (waitForAnswer)
                (void)QTest::qWaitFor([&] { return !password->text().isEmpty(); }, KeyringAnswer::DefaultTimeoutMs);
            shown = password->text();
            shownNote = editor->passwordNote();
            editor->accept();
        });
        child<QPushButton>("editButton")->click();
        QCOMPARE(shown, shownPassword);
        QCOMPARE(shownNote, note);
    };
    {
        StoppedKeyring stopped;
        QVERIFY2(stopped.isStopped(), qPrintable(stopped.errorString()));
        // Opening the dialog must work while the keyring hangs. The nickname is there at once
        // because it comes from the settings; only the password is outstanding.
        open();
        QCOMPARE(currentRow(), defaultAddress());
        QCOMPARE(edit("nickEdit")->text(), QStringLiteral("stored"));
        // Saves while the password is unknown. The editor then has an empty field and a note
        // saying that it is still reading, and saving must not turn that empty field into a
        // removal.
        if (!keyringBack)
            editAndSave(QString(), QStringLiteral("reading from the keyring..."), false);
    }
    QVERIFY(StoppedKeyring::waitUntilAnswering());
    if (action == QLatin1String("connect")) {
        // The form is tied to its row, so Connect writes the profile back. It must first get the
        // password that could not be read at the start, and then use it for the connection.
        QVERIFY(clickConnect(script));
        QCOMPARE(m_dialog->activeServerConfig().password, QStringLiteral("precious"));
    } else if (keyringBack) {
        editAndSave(QStringLiteral("precious"), QString(), true);
    }
    QVERIFY(script.allAnswered());

    // Whatever the action was, the entry must have come through unchanged. The status is checked
    // as well, so that a keyring that gives no answer is not mistaken for a missing entry.
    const PasswordStore::Result kept = KeyringAnswer::read(defaultId());
    QCOMPARE(kept.status, PasswordStore::Status::Ok);
    QCOMPARE(kept.password, QStringLiteral("precious"));
}

// A locked keyring puts up its unlock prompt: the editor is open all the
// while, saying it reads the keyring, and the window goes on; a dismissed
// prompt is told as a locked keyring, and after unlocking the password is
// there again.
void tst_ConnectDialog::lockedKeyringPromptIsWaitedOn()
{
    storeProfile(defaultId(), QStringLiteral("stored"), false, {}, QStringLiteral("precious"));
    QSettings().setValue(HistoryKey, QStringList{defaultAddress()});
    // Locked only after the profile was stored, because saving the password needs an open keyring.
    // The prompt is set to stay up before the dialog opens, so it cannot be over before the test
    // looks.
    LockedKeyring locked;
    QVERIFY2(locked.isLocked(), qPrintable(locked.errorString()));
    QVERIFY2(locked.holdPrompt(), qPrintable(locked.errorString()));
    open();
    QCOMPARE(edit("nickEdit")->text(), QStringLiteral("stored"));

    // The handler itself waits for the prompt and later for the note to change, each up to ten
    // seconds, so the answerer is given a long limit of its own.
    ModalAnswerer script(20000);
    QString whilePrompted, afterDismissed;
    int beatsWhilePrompted = 0;
    script.then<ServerEditDialog>([&](ServerEditDialog* editor) {
        QVERIFY(QTest::qWaitFor([&] { return locked.promptShown(); }, 10000));
        int beats = 0;
        // Counts how often the event loop gets to run a 10 ms timer. In the half second below
        // about 50 beats are possible. More than 10 are asked for, which leaves room for a slow
        // machine but not for a window that stands still.
        QTimer heartbeat;
        connect(&heartbeat, &QTimer::timeout, [&beats] { ++beats; });
        heartbeat.start(10);
        QTest::qWait(500); // longer than any wait of ours: the prompt is still up
        beatsWhilePrompted = beats;
        whilePrompted = editor->passwordNote();
        locked.dismissPrompt();
        (void)QTest::qWaitFor([&] { return editor->passwordNote() != whilePrompted; }, 10000);
        // Read before the editor closes and compared after click() has returned. If the note does
        // not change within the time, this holds the old text and the comparison fails.
        afterDismissed = editor->passwordNote();
        editor->reject();
    });
    child<QPushButton>("editButton")->click();
    QVERIFY(script.allAnswered());
    QCOMPARE(whilePrompted, QStringLiteral("reading from the keyring..."));
    QVERIFY(beatsWhilePrompted > 10);
    QCOMPARE(afterDismissed, QStringLiteral("The keyring is locked or did not answer: try again"));

    // Unlocked, the next Edit asks again and shows the password.
    QVERIFY2(locked.unlock(), qPrintable(locked.errorString()));
    QString shown;
    // The failed attempt must not be remembered as an answer: the second editor has to ask the
    // keyring again and show the password without a note from before.
    script.then<ServerEditDialog>([&](ServerEditDialog* editor) {
        auto* field = editor->findChild<QLineEdit*>(QStringLiteral("passwordEdit"));
        (void)QTest::qWaitFor([&] { return !field->text().isEmpty(); }, KeyringAnswer::DefaultTimeoutMs);
        shown = field->text();
        editor->reject();
    });
    child<QPushButton>("editButton")->click();
    QVERIFY(script.allAnswered());
    QCOMPARE(shown, QStringLiteral("precious"));
}

// ---------------------------------------------------------------------------
// Server editor

void tst_ConnectDialog::serverEditorRefusesNickname_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("boxText"); // empty: saved at once
    QTest::newRow("nickname with a space") << "nickEdit" << "my nick"
                                           << "The nickname is not usable. A nickname cannot contain spaces.";
    // The box names the alternative nickname, so the user knows which of the two fields to
    // correct.
    QTest::newRow("alternative with @") << "altNickEdit" << "me@home"
                                        << QStringLiteral("The alternative nickname is not usable. "
                                                          "A nickname cannot contain \u201C@\u201D.");
    // An alternative nickname is optional. Leaving it empty must not be treated as an unusable
    // name.
    QTest::newRow("empty alternative") << "altNickEdit" << "" << "";
    QTest::newRow("good nickname") << "nickEdit" << "good" << "";
}

// Save stays in the editor until the nicknames are usable.
void tst_ConnectDialog::serverEditorRefusesNickname()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, boxText);

    ServerEditDialog editor(QStringLiteral("Edit"), QStringLiteral("h.example:6667"), ServerConfig(),
                            QStringLiteral("light"), nullptr);
    editor.findChild<QLineEdit*>(field)->setText(text);
    ModalAnswerer script;
    if (!boxText.isEmpty())
        script.answerBox();
    // Called directly, without running the editor as a modal window. A dialog's result starts as
    // Rejected and changes only when it is really accepted, so it tells whether Save went through.
    editor.accept();
    QVERIFY(script.allAnswered());
    QCOMPARE(script.texts(), boxText.isEmpty() ? QStringList{} : QStringList{boxText});
    QCOMPARE(editor.result(), boxText.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
}

void tst_ConnectDialog::portValidator_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("digits") << "7000" << "7000";
    // Each character is judged as it is typed, and a refused one leaves the text so far as it was.
    // "6a6b9c7" therefore ends as "6697".
    QTest::newRow("letters dropped") << "6a6b9c7" << "6697";
    QTest::newRow("highest port") << "65535" << "65535";
    // Five digits are only "not yet" a port; Connect refuses them later.
    QTest::newRow("five digits above the highest") << "65536" << "65536";
    // The sixth digit is refused and the first five stay, so 100000 turns into 10000, which is
    // itself a valid port.
    QTest::newRow("six digits") << "100000" << "10000";
    QTest::newRow("minus sign dropped") << "-1" << "1";
    QTest::newRow("colon dropped") << ":80" << "80";
}

// Typing into the editor's Port field keeps only what can become a port.
void tst_ConnectDialog::portValidator()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    ServerEditDialog editor(QStringLiteral("Add"), QStringLiteral(":6667"), ServerConfig(),
                            QStringLiteral("light"), nullptr);
    auto* port = editor.findChild<QLineEdit*>(QStringLiteral("portEdit"));
    // Typed, not set, because a validator acts on input from the keyboard and setText() passes it
    // by.
    typeInto(port, typed);
    QCOMPARE(port->text(), shown);
    // The host is empty here, so the full address is the colon and the port alone.
    QCOMPARE(editor.fullAddress(), QLatin1Char(':') + shown);
}

void tst_ConnectDialog::serverEditor_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("auth");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("hostField");
    QTest::addColumn<QString>("portField");
    QTest::addColumn<QString>("typedPort");
    QTest::addColumn<QString>("fullAddress");
    QTest::addColumn<QString>("authOut");
    QTest::addColumn<QString>("encodingOut");

    QTest::newRow("add: empty host") << ":6667" << "" << "" << "" << "6667" << "6667" << ":6667"
                                     << "NickServ (/nickserv IDENTIFY)" << "UTF-8 (Unicode)";
    // Without a colon the whole address is the host and the port falls back to 6667. The port is
    // given out as a number, so "0080" ends the address as 80.
    QTest::newRow("no colon") << "bare.example" << "SASL PLAIN" << "KOI8-R" << "bare.example"
                              << "6667" << "0080" << "bare.example:80" << "SASL PLAIN" << "KOI8-R";
    // With more than one colon the address is not split: all of it goes into the host field and
    // the port shows the default. A port field emptied afterwards counts as 0.
    QTest::newRow("two colons") << "a:b:c" << "None" << "GBK (Chinese)" << "a:b:c" << "6667" << ""
                                << "a:b:c:0" << "None" << "GBK (Chinese)";
    // A port that is no number shows as 0. A login method or encoding that the lists do not offer
    // falls back to the default entry, and that default is also what is given out.
    QTest::newRow("port not a number") << "h.example:abc" << "unknown method" << "latin-1"
                                       << "h.example" << "0" << "7000" << "h.example:7000"
                                       << "NickServ (/nickserv IDENTIFY)" << "UTF-8 (Unicode)";
    // The entries are compared with case, so "sasl plain" is not "SASL PLAIN" and the default is
    // chosen.
    QTest::newRow("case-sensitive match") << "h.example:6697" << "sasl plain" << "koi8-r"
                                          << "h.example" << "6697" << "6697" << "h.example:6697"
                                          << "NickServ (/nickserv IDENTIFY)" << "UTF-8 (Unicode)";
}

void tst_ConnectDialog::serverEditor()
{
    QFETCH(QString, address);
    QFETCH(QString, auth);
    QFETCH(QString, encoding);
    QFETCH(QString, hostField);
    QFETCH(QString, portField);
    QFETCH(QString, typedPort);
    QFETCH(QString, fullAddress);
    QFETCH(QString, authOut);
    QFETCH(QString, encodingOut);

    ServerConfig cfg;
    cfg.authMethod = auth;
    cfg.encoding = encoding;
    cfg.nickname = QStringLiteral("nick");
    cfg.useSsl = true;
    ServerEditDialog editor(QStringLiteral("Edit"), address, cfg, QStringLiteral("light"), nullptr);
    auto* host = editor.findChild<QLineEdit*>(QStringLiteral("addressEdit"));
    auto* port = editor.findChild<QLineEdit*>(QStringLiteral("portEdit"));
    QCOMPARE(host->text(), hostField);
    QCOMPARE(port->text(), portField);
    QCOMPARE(editor.findChild<QLineEdit*>(QStringLiteral("nickEdit"))->placeholderText(),
             QStringLiteral("Type your nickname"));
    QCOMPARE(editor.findChild<QLineEdit*>(QStringLiteral("realNameEdit"))->placeholderText(),
             QStringLiteral("Type your real name (optional)"));
    QCOMPARE(editor.findChild<QComboBox*>(QStringLiteral("authCombo"))->currentText(), authOut);
    QCOMPARE(editor.findChild<QComboBox*>(QStringLiteral("encodingCombo"))->currentText(), encodingOut);

    // setText() goes round the validator, which lets the test put in an empty port or one with
    // leading zeros and see how fullAddress() turns it into a number.
    port->setText(typedPort);
    editor.findChild<QLineEdit*>(QStringLiteral("nickEdit"))->setText(QStringLiteral("  n1  "));
    editor.findChild<QLineEdit*>(QStringLiteral("realNameEdit"))->setText(QStringLiteral(" R N "));
    editor.findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->setText(QStringLiteral(" p w "));
    editor.findChild<QLineEdit*>(QStringLiteral("autojoinEdit"))->setText(QStringLiteral("help linux"));
    QCOMPARE(editor.fullAddress(), fullAddress);
    const ServerConfig out = editor.getConfig();
    QCOMPARE(out.nickname, QStringLiteral("n1"));
    QCOMPARE(out.realName, QStringLiteral("R N"));
    // Blanks around the nickname and real name are trimmed, but a password is taken exactly as
    // typed, since a blank can be part of it.
    QCOMPARE(out.password, QStringLiteral(" p w "));
    QCOMPARE(out.autojoinChannels, (QStringList{"#help", "#linux"}));
    QCOMPARE(out.authMethod, authOut);
    QCOMPARE(out.encoding, encodingOut);
    // The editor was given a configuration with TLS on, yet the one it returns has it off. Whoever
    // takes the result has to keep the old value, and editServer() checks that the dialog does.
    QCOMPARE(out.useSsl, false);
}

// ---------------------------------------------------------------------------
// Look

void tst_ConnectDialog::comboArrow_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QColor>("arrow");
    QTest::newRow("light") << "light" << QColor(0x33, 0x33, 0x33);
    QTest::newRow("dark") << "dark" << QColor(0xDD, 0xDD, 0xDD);
    QTest::newRow("glass") << "glass" << QColor(0x33, 0x33, 0x33);
}

// The editor's two combo boxes draw their down arrow in the theme's text colour.
void tst_ConnectDialog::comboArrow()
{
    QFETCH(QString, theme);
    QFETCH(QColor, arrow);

    ServerEditDialog editor(QStringLiteral("Edit"), QStringLiteral("h.example:6667"), ServerConfig(), theme,
                            nullptr);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    keepShot(editor.grab().toImage(), QStringLiteral("server-editor-%1").arg(theme));
    for (const char* name : {"authCombo", "encodingCombo"}) {
        auto* combo = editor.findChild<QComboBox*>(QLatin1String(name));
        QStyleOptionComboBox option;
        option.initFrom(combo);
        // Asks the style where the arrow button is instead of assuming a place. initFrom() gives
        // the option the widget's size and state, on which that answer depends.
        const QRect dropDown =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
        const QImage image = combo->grab().toImage();
        keepShot(image, QStringLiteral("combo-arrow-%1-%2").arg(theme, QLatin1String(name)));
        int arrowPixels = 0;
        // Leaves out a margin of two pixels at the sides, as the next loop does above and below,
        // so that a frame line in a similar colour is not counted as part of the arrow.
        for (int x = dropDown.left() + 2; x < dropDown.right() - 1; ++x)
            for (int y = dropDown.top() + 2; y < dropDown.bottom() - 1; ++y)
                if (closeTo(image.pixelColor(x, y), arrow, 24))
                    ++arrowPixels;
        // The triangle is 6 by 3 pixels.
        QVERIFY2(arrowPixels >= 6, qPrintable(QStringLiteral("%1: %2 arrow pixels in %3,%4 %5x%6")
                                                  .arg(QLatin1String(name)).arg(arrowPixels)
                                                  .arg(dropDown.x()).arg(dropDown.y())
                                                  .arg(dropDown.width()).arg(dropDown.height())));
    }
}

void tst_ConnectDialog::rowPainting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<bool>("alternate");
    QTest::addColumn<bool>("gold");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("ink"); // text colour

    // These must be the same colours as in the palette that rowPainting() sets up, because the
    // expected pixels are compared with them exactly.
    const QColor white(Qt::white), black(Qt::black), highlight(0, 0, 200), alternateBase(230, 230, 230);
    const QString fav = FavMarker + "fav.example:6667";
    QTest::newRow("favourite") << fav << false << true << false << false << true << white << black;
    QTest::newRow("plain") << "plain.example:6667" << false << true << false << false << false << white << black;
    // A star counts as the favourite mark only with the blank after it. Without the blank it is
    // part of the text and is drawn in the text colour.
    QTest::newRow("star without space") << QString(QChar(0x2605)) + "x.example:6667" << false << true << false
                                        << false << false << white << black;
    QTest::newRow("selected favourite") << fav << true << true << false << false << true << highlight << white;
    QTest::newRow("disabled") << "plain.example:6667" << false << false << false << false << false
                              << QColor(200, 200, 200) << QColor(120, 120, 120);
    QTest::newRow("under the pointer") << "plain.example:6667" << false << true << true << false << false
                                       << alternateBase << black;
    // Selection goes before hovering: the row keeps the highlight colour when the pointer is on
    // it.
    QTest::newRow("selected under the pointer") << "plain.example:6667" << true << true << true << false
                                                << false << highlight << white;
    QTest::newRow("alternate row") << "plain.example:6667" << false << true << false << true << false
                                   << alternateBase << black;
}

void tst_ConnectDialog::rowPainting()
{
    QFETCH(QString, text);
    QFETCH(bool, selected);
    QFETCH(bool, enabled);
    QFETCH(bool, hovered);
    QFETCH(bool, alternate);
    QFETCH(bool, gold);
    QFETCH(QColor, background);
    QFETCH(QColor, ink);

    QStandardItemModel model;
    model.appendRow(new QStandardItem(text));
    ServerListDelegate delegate(nullptr);
    // The option is filled by hand, without a view or a theme, so the outcome depends only on this
    // palette and the state flags set below.
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 240, 24);
    option.font = QFont(QStringLiteral("DejaVu Sans"), 14);
    option.palette.setColor(QPalette::Normal, QPalette::Base, Qt::white);
    option.palette.setColor(QPalette::Normal, QPalette::AlternateBase, QColor(230, 230, 230));
    option.palette.setColor(QPalette::Normal, QPalette::Text, Qt::black);
    option.palette.setColor(QPalette::Normal, QPalette::Highlight, QColor(0, 0, 200));
    option.palette.setColor(QPalette::Normal, QPalette::HighlightedText, Qt::white);
    option.palette.setColor(QPalette::Disabled, QPalette::Base, QColor(200, 200, 200));
    option.palette.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    option.state = QStyle::State_None;
    if (enabled)
        option.state |= QStyle::State_Enabled;
    if (selected)
        option.state |= QStyle::State_Selected;
    if (hovered)
        option.state |= QStyle::State_MouseOver;
    if (alternate)
        option.features |= QStyleOptionViewItem::Alternate;

    QImage image(240, 24, QImage::Format_RGB32);
    // Magenta is none of the expected backgrounds. The two corner checks below would find it
    // wherever the delegate left part of the row unpainted.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();

    QCOMPARE(image.pixelColor(0, 0), background);
    QCOMPARE(image.pixelColor(239, 23), background);
    bool foundGold = false;
    bool foundInk = false;
    int firstInk = -1;
    // Goes column by column from the left, so the first pixel that differs from the background
    // gives the left edge of what was drawn. It has to be at 4 or more, which keeps the text off
    // the border.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // Strong red and green with little blue. White fails on its blue of 255 and the
            // highlight on its red of 0, so no background or text colour in the table passes for
            // gold.
            if (c.red() > 200 && c.green() > 150 && c.blue() < 100)
                foundGold = true;
            // Needs at least one pixel in the pure text colour. Softened edge pixels do not count,
            // which tells the right ink from a similar one.
            if (c == ink)
                foundInk = true;
            if (c != background && firstInk < 0)
                firstInk = x;
        }
    QCOMPARE(foundGold, gold);
    QVERIFY(foundInk);
    QVERIFY2(firstInk >= 4, qPrintable(QString::number(firstInk)));
}

void tst_ConnectDialog::listColours_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QColor>("selected");
    QTest::addColumn<QColor>("alternate");
    QTest::addColumn<QColor>("plain");
    QTest::addColumn<QColor>("hover");
    QTest::newRow("light") << "light" << QColor("#007AFF") << QColor("#F9F9F9") << QColor("#FFFFFF")
                           << QColor("#E8F0FE");
    QTest::newRow("dark") << "dark" << QColor("#505050") << QColor("#252525") << QColor("#1E1E1E")
                          << QColor("#3A3A3A");
    QTest::newRow("glass") << "glass" << QColor("#007AFF") << QColor("#F9F9F9") << QColor("#FFFFFF")
                           << QColor("#E8F0FE");
}

// The theme's row colours reach the rows: the selected one, the one under
// the pointer, and the alternating backgrounds.
void tst_ConnectDialog::listColours()
{
    QFETCH(QString, theme);
    QFETCH(QColor, selected);
    QFETCH(QColor, alternate);
    QFETCH(QColor, plain);
    QFETCH(QColor, hover);

    open();
    m_dialog->setCurrentTheme(theme);
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    // One row for each colour: 0 is selected, 1 is an alternate row, 2 a plain one, and 3 gets the
    // pointer. Row 3 would be an alternate row too, so the hover colour has to win over that
    // background.
    list()->setCurrentRow(0);
    list()->scrollToTop();
    QWidget* viewport = list()->viewport();
    // A point of a row's background, right of its text.
    auto pointOf = [&](int row) {
        // Taken from the row's real position, four pixels from the right edge, so the tests read
        // background and not text. The same point serves for moving the pointer and for reading
        // the colour.
        const QRect rect = list()->visualItemRect(list()->item(row));
        return QPoint(viewport->width() - 4, rect.center().y());
    };
    QTest::mouseMove(viewport, pointOf(3));
    const QImage image = viewport->grab().toImage();
    keepShot(m_dialog->grab().toImage(), QStringLiteral("connect-dialog-%1").arg(theme));

    QCOMPARE(image.pixelColor(pointOf(0)), selected);
    QCOMPARE(image.pixelColor(pointOf(1)), alternate);
    QCOMPARE(image.pixelColor(pointOf(2)), plain);
    QCOMPARE(image.pixelColor(pointOf(3)), hover);
}

void tst_ConnectDialog::focusMark_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<bool>("editor"); // the server editor, else the connect dialog
    QTest::addColumn<QString>("widget");
    // Three themes with eight widgets of the connect dialog and four of the editor make 36 rows.
    // "connectButton" and "cancelButton" are object names used in both dialogs.
    for (const char* theme : {"light", "dark", "glass"}) {
        for (const char* name : {"serverListWidget", "connectButton", "cancelButton", "addButton",
                                 "editButton", "deleteButton", "sslCheck", "nickEdit"})
            QTest::addRow("%s connect dialog %s", theme, name) << theme << false << name;
        for (const char* name : {"connectButton", "cancelButton", "authCombo", "nickEdit"})
            QTest::addRow("%s editor %s", theme, name) << theme << true << name;
    }
}

// Whatever the keyboard moves to shows that it has the focus.
void tst_ConnectDialog::focusMark()
{
    QFETCH(QString, theme);
    QFETCH(bool, editor);
    QFETCH(QString, widget);

    std::unique_ptr<QDialog> dialog;
    if (editor) {
        dialog = std::make_unique<ServerEditDialog>(QStringLiteral("Edit"), QStringLiteral("h.example:6667"),
                                                    ServerConfig(), theme, nullptr);
    } else {
        auto connect = std::make_unique<ConnectDialog>(nullptr);
        connect->setCurrentTheme(theme);
        dialog = std::move(connect);
    }
    dialog->show();
    dialog->activateWindow();
    // A widget only gets the keyboard focus in an active window, so without this wait the focus
    // checks below could fail for reasons that have nothing to do with the look.
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    auto* target = dialog->findChild<QWidget*>(widget);
    QVERIFY(target);
    // Somewhere else first: the port field is in both dialogs.
    auto* elsewhere = dialog->findChild<QWidget*>(QStringLiteral("portEdit"));
    elsewhere->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(elsewhere->hasFocus());
    // Grabbed while another widget has the focus. Some of these widgets might have it right after
    // the dialog opens, and the two pictures would then be the same.
    const QImage before = target->grab().toImage();
    target->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(target->hasFocus());
    const QImage after = target->grab().toImage();
    keepShot(dialog->grab().toImage(),
             QStringLiteral("focus-%1-%2-%3").arg(theme, editor ? "editor" : "connect", widget));
    QVERIFY2(before != after, "focus leaves the widget as it was");
}

void tst_ConnectDialog::theme_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<bool>("translucent");
    QTest::addColumn<QStringList>("inSheet");
    QTest::newRow("dark") << "dark" << false
                          << QStringList{"QDialog { background-color: #2E2E2E; }",
                                         "QListWidget::item:selected { background-color: #505050; color: #FFFFFF; }",
                                         "QPushButton#deleteButton:hover { background-color: #5F1E1E; }"};
    QTest::newRow("glass") << "glass" << true
                           << QStringList{"QDialog { background-color: #FFFFFF; }",
                                          "QListWidget::item:selected { background-color: #007AFF; color: white; }"};
    // Theme names are compared with case: "Dark" is not "dark" and gets the light colours without
    // translucency, as any unknown name would.
    QTest::newRow("other name") << "Dark" << false
                                << QStringList{"QDialog { background-color: #FFFFFF; }",
                                               "QPushButton#addButton:hover, QPushButton#editButton:hover { background-color: #E5F0FF; }"};
}

void tst_ConnectDialog::theme()
{
    QFETCH(QString, theme);
    QFETCH(bool, translucent);
    QFETCH(QStringList, inSheet);

    open();
    m_dialog->setCurrentTheme(theme);
    QCOMPARE(m_dialog->testAttribute(Qt::WA_TranslucentBackground), translucent);
    for (const QString& rule : inSheet)
        QVERIFY2(m_dialog->styleSheet().contains(rule), qPrintable(rule));
    // A percent sign left in the sheet would be a placeholder that got no colour, and the sheet
    // itself uses the sign for nothing else.
    QVERIFY(!m_dialog->styleSheet().contains(QLatin1Char('%')));
}

void tst_ConnectDialog::themeSheetText_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QStringList>("colours"); // %1 to %13 of the sheet
    // The order is that of the placeholders, so the ninth entry, "#007AFF", is %9, the background
    // of a selected row. The glass theme uses the same thirteen colours and differs only in its
    // translucency.
    const QStringList light{"#FFFFFF", "#333333", "#1d1d1f", "#D1D1D6", "#FFFFFF", "#FFFFFF", "#F9F9F9",
                            "#E8F0FE", "#007AFF", "white",   "#FFE5E5", "#E5F0FF", "#FFE5E5"};
    QTest::newRow("light") << "light" << light;
    QTest::newRow("dark") << "dark"
                          << QStringList{"#2E2E2E", "#DDDDDD", "#FFFFFF", "#555555", "#3E3E3E",
                                         "#1E1E1E", "#252525", "#3A3A3A", "#505050", "#FFFFFF",
                                         "#5F1E1E", "#1E3A5F", "#5F1E1E"};
    QTest::newRow("glass") << "glass" << light;
}

// The whole sheet, to the character, so that rebuilding it cannot change it.
void tst_ConnectDialog::themeSheetText()
{
    QFETCH(QString, theme);
    QFETCH(QStringList, colours);
    const QString sheet = QStringLiteral(
        "QDialog { background-color: %1; }"
        "QLabel { color: %2; font-size: 13px; }"
        "QLabel#titleLabel { font-size: 22px; font-weight: bold; color: %3; }"
        "QLineEdit { border: 1px solid %4; border-radius: 6px; padding: 8px 12px; font-size: 14px; "
        "background: %5; color: %2; selection-background-color: #007AFF; }"
        "QLineEdit:focus { border: 2px solid #007AFF; padding: 7px 11px; }"
        "QListWidget { background-color: %6; color: %2; border: 1px solid %4; border-radius: 6px; "
        "alternate-background-color: %7; font-size: 14px; selection-background-color: %9; "
        "selection-color: %10; }"
        "QListWidget::item:hover { background-color: %8; }"
        "QListWidget::item:selected { background-color: %9; color: %10; }"
        "QListWidget:focus { border: 2px solid #007AFF; }"
        "QPushButton { border-radius: 6px; padding: 10px 24px; font-size: 14px; font-weight: 500; }"
        "QPushButton#connectButton { background-color: #007AFF; color: white; border: none; }"
        "QPushButton#connectButton:hover { background-color: #0062CC; }"
        "QPushButton#connectButton:pressed { background-color: #0051AA; }"
        "QPushButton#connectButton:focus { border: 2px solid %2; padding: 8px 22px; }"
        "QPushButton#cancelButton { background-color: transparent; color: #FF3B30; border: 1px solid #FF3B30; }"
        "QPushButton#cancelButton:hover { background-color: %11; }"
        "QPushButton#cancelButton:focus { border: 2px solid %2; padding: 9px 23px; }"
        "QPushButton#addButton, QPushButton#editButton { background-color: transparent; color: #007AFF; "
        "border: 1px solid #007AFF; border-radius: 6px; padding: 8px 16px; font-size: 13px; font-weight: 500; }"
        "QPushButton#addButton:hover, QPushButton#editButton:hover { background-color: %12; }"
        "QPushButton#addButton:focus, QPushButton#editButton:focus { border: 2px solid %2; padding: 7px 15px; }"
        "QPushButton#deleteButton { background-color: transparent; color: #FF3B30; border: 1px solid #FF3B30; "
        "border-radius: 6px; padding: 8px 16px; font-size: 13px; font-weight: 500; }"
        "QPushButton#deleteButton:hover { background-color: %13; }"
        "QPushButton#deleteButton:focus { border: 2px solid %2; padding: 7px 15px; }"
        "QCheckBox { border: 1px solid transparent; border-radius: 4px; padding: 2px; }"
        "QCheckBox:focus { border-color: %2; }");
    const QStringList& c = colours;
    // All values go into one arg() call, which replaces every placeholder in a single pass. %10 to
    // %13 are read as two-digit numbers there, and a colour put in is not searched again for
    // placeholders.
    const QString expected =
        sheet.arg(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11], c[12]);

    open();
    m_dialog->setCurrentTheme(theme);
    QCOMPARE(m_dialog->styleSheet(), expected);
}

void tst_ConnectDialog::buttonsLookAlike_data()
{
    QTest::addColumn<QString>("button"); // of the connect dialog
    QTest::addColumn<bool>("rowSelected");
    QTest::addColumn<QString>("title");

    QTest::newRow("server editor") << "addButton" << true << "Add IRC Server";
    // With no row selected, Edit opens a plain message box instead of the editor, so this case
    // covers a box that has no question to ask.
    QTest::newRow("nothing selected box") << "editButton" << false << "Edit";
    QTest::newRow("delete box") << "deleteButton" << true << "Delete Server";
    QTest::newRow("error box") << "connectButton" << true << "Error";
}

// The editor and every box the dialog opens show their buttons as the
// dialog's own: framed or filled, without the style's stock icons.
void tst_ConnectDialog::buttonsLookAlike()
{
    QFETCH(QString, button);
    QFETCH(bool, rowSelected);
    QFETCH(QString, title);

    // Comes before the dialog is made, so that the windows it opens are subject to a style that
    // wants icons on its buttons. Without it the check for missing icons could pass on a style
    // that has none anyway.
    giveDialogButtonsStockIcons();
    open();
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    if (!rowSelected)
        list()->setCurrentItem(nullptr);
    // An empty server field is the simplest way to make Connect refuse and show its "Error" box.
    if (button == QLatin1String("connectButton"))
        edit("serverEdit")->clear();

    QString seen;
    QStringList problems;
    ModalAnswerer script;
    // The handler only records what it sees and then closes the window without choosing an answer,
    // so the delete box removes nothing. The results are compared after the click has returned.
    script.then([&](QWidget* window) {
        QTest::qWait(100); // painted as a person sees it
        seen = window->windowTitle();
        problems = buttonLookProblems(window);
        QVERIFY(saveForLooking(window, QStringLiteral("connect-") + QString::fromUtf8(QTest::currentDataTag())
                                           .replace(QLatin1Char(' '), QLatin1Char('-'))));
        ModalAnswerer::closeWindow(window);
    });
    child<QPushButton>(qPrintable(button))->click();
    QVERIFY(script.allAnswered());

    // The title shows that the window examined was the intended one. The problems are joined into
    // one text so that a failure prints all of them at once.
    QCOMPARE(seen, title);
    QCOMPARE(problems.join(QStringLiteral("; ")), QString());
}

// Runs with a QApplication, which the dialogs need, unlike the engine tests that have no widgets.
QTEST_MAIN(tst_ConnectDialog)
#include "tst_connectdialog.moc"
