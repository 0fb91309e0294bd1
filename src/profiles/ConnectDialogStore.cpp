/*
 * Keeps the connect dialog's server profiles: plain fields go to QSettings in a group per server
 * id, while passwords go through PasswordStore to the keyring, whose answer comes later. An
 * address "host:port" becomes the id "host_port", which keys the settings group, the keyring entry
 * and the dialog's maps. Profiles are loaded with their password marked unread, and
 * whenPasswordKnown() fetches it on demand. An answer can be overtaken by a later edit, so
 * storeServerConfig() and removePasswordEntry() raise a number per id in m_passwordVersions, and
 * callbacks compare it before they touch the dialog's state.
 */
#include "ConnectDialog.h"

#include "DialogButtons.h"
#include "PasswordStore.h"
#include "ProfileHelpers.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>


using namespace ProfileHelpers;

namespace {

const QString FavoritesKey = QStringLiteral("servers/favorites");
const QString DeletedDefaultsKey = QStringLiteral("servers/deletedDefaultServers");
// Holds ids, not addresses, and only of servers outside the built-in table; the history below
// holds "host:port" addresses, oldest first.
const QString CustomListKey = QStringLiteral("servers/customList");
const QString HistoryKey = QStringLiteral("connection/history");
constexpr int HistoryLimit = 10;

// Index of the fixed default server in the built-in table.
constexpr int DefaultServerIndex = 0;

// Nothing is put between ServersGroup and the id, so the constant has to bring its own separator.
// loadServerConfig() and saveServerConfig() build their group name the same way.
QString addressKey(const QString& id)
{
    return ServersGroup + id + QStringLiteral("/address");
}

QStringList readList(const QString& key)
{
    return QSettings().value(key).toStringList();
}

// A key that was never written gives an empty set, and duplicates in the stored list collapse.
QSet<QString> readIdSet(const QString& key)
{
    const QStringList ids = readList(key);
    return QSet<QString>(ids.begin(), ids.end());
}

// A QSet has no fixed order, so the stored list may change order from one save to the next; use
// this only where order means nothing.
void writeIdSet(const QString& key, const QSet<QString>& ids)
{
    QSettings().setValue(key, QStringList(ids.begin(), ids.end()));
}

// An address already stored wins, so calling this on every load or save does not overwrite it.
void seedAddress(QSettings& settings, const QString& id, const QString& address)
{
    if (!settings.contains(addressKey(id)))
        settings.setValue(addressKey(id), address);
}

// Plain words for the user; the keyring's own text under the details. The
// box does not wait: the keyring's answer may come while anything is open.
void warnKeyring(QWidget* parent, const QString& title, const QString& text, const QString& details)
{
    // open() returns at once, so the box must live on the heap and delete itself when closed.
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setDetailedText(details);
    DialogButtons::style(*box, QString());
    box->open();
}

void warnPasswordNotSaved(QWidget* parent, const QString& id, const PasswordStore::Result& why)
{
    const QString address = ConnectDialog::idToAddress(id);
    QString text;
    switch (why.status) {
    case PasswordStore::Status::NoService:
        text = QObject::tr("No keyring is available, so the password for %1 was not saved.").arg(address);
        break;
    case PasswordStore::Status::Refused:
        text = QObject::tr("The keyring refused to keep the password for %1.").arg(address);
        break;
    default:
        // Covers Unanswered and whatever status has no text of its own, so a new status would read
        // as a locked keyring until it gets a case here.
        text = QObject::tr("The keyring is locked or did not answer, so the password for %1 was not "
                           "saved. Unlock the keyring and try again.")
                   .arg(address);
        break;
    }
    warnKeyring(parent, QObject::tr("Password not saved"), text, why.error);
}

// A fresh settings object: the answer comes after the writer's has gone.
void dropClearTextPassword(const QString& id)
{
    QSettings().remove(ServersGroup + id + QStringLiteral("/password"));
}

// The keyring holds the password; the settings group never does. A legacy
// clear-text value is dropped only once the keyring has taken over, so a
// missing keyring cannot lose it.
void storePassword(const QString& id, const QString& password, ConnectDialog::PasswordWrite mode,
                   QWidget* warnParent, const ConnectDialog::Stored& done)
{
    // Copies the callback, because the keyring answers after storePassword() has returned. An
    // empty callback is allowed.
    auto report = [done](bool stored) {
        if (done)
            done(stored);
    };
    // Nothing is written, yet the answer is true, and it comes before this function returns:
    // callers must be ready for the callback to run inside their own call.
    if (mode == ConnectDialog::PasswordWrite::Keep) {
        report(true);
        return;
    }
    if (password.isEmpty()) {
        // The user cleared it: no clear-text copy stays, whatever the keyring did.
        dropClearTextPassword(id);
        // An empty password is stored as no entry at all, so success here means that the entry is
        // gone.
        removeKeyringEntry(id, warnParent, report);
        return;
    }
    // The context is the application, not the dialog: PasswordStore drops the answer when its
    // context has died, and then the clear-text copy would stay behind after a successful write.
    PasswordStore::write(id, password, QCoreApplication::instance(),
                         [id, warnParent = QPointer<QWidget>(warnParent), hadParent = warnParent != nullptr,
                          report](const PasswordStore::Result& written) {
                             if (written.status != PasswordStore::Status::Ok) {
                                 // Tells apart two kinds of null: a caller that gave no parent
                                 // still gets a warning, in a box of its own, while one whose
                                 // widget has been destroyed since gets none.
                                 if (warnParent || !hadParent)
                                     warnPasswordNotSaved(warnParent, id, written);
                                 report(false);
                                 return;
                             }
                             dropClearTextPassword(id);
                             report(true);
                         });
}

} // namespace

namespace ProfileHelpers {

// Exactly one colon is required: "host:6667" gives ("host", 6667), while "host" and "::1:6667"
// give nothing. The port is not checked for range, and text that is no number becomes 0, so
// "host:" gives ("host", 0).
std::optional<std::pair<QString, int>> splitAddress(const QString& address)
{
    const QStringList parts = address.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return std::nullopt;
    return std::make_pair(parts.at(0), parts.at(1).toInt(nullptr, 10));
}

// The application is the context here too, so done runs even when the widget has gone; a caller
// that captures a widget must guard it itself. done may be empty.
void removeKeyringEntry(const QString& id, QWidget* warnParent, std::function<void(bool removed)> done)
{
    PasswordStore::remove(
        id, QCoreApplication::instance(),
        [id, warnParent = QPointer<QWidget>(warnParent), hadParent = warnParent != nullptr,
         done = std::move(done)](const PasswordStore::Result& removed) {
            // No keyring at all: it holds nothing that could come back.
            const bool gone = removed.status == PasswordStore::Status::Ok
                || removed.status == PasswordStore::Status::NoService;
            // The same rule as for a failed write: warn if the parent still lives or there never
            // was one.
            if (!gone && (warnParent || !hadParent)) {
                const QString address = ConnectDialog::idToAddress(id);
                const QString text = removed.status == PasswordStore::Status::Refused
                    ? QObject::tr("The keyring refused to remove the password for %1, so it may come "
                                  "back later.").arg(address)
                    : QObject::tr("The keyring is locked or did not answer, so the password for %1 was "
                                  "not removed and may come back later. Unlock the keyring and try "
                                  "again.").arg(address);
                warnKeyring(warnParent, QObject::tr("Password not removed"), text, removed.error);
            }
            if (done)
                done(gone);
        });
}

// Meant for a read that failed. Ok and NotFound have no text of their own and would get the
// default one.
QString passwordUnreadableNote(PasswordStore::Status why)
{
    switch (why) {
    case PasswordStore::Status::NoService:
        return QObject::tr("No keyring is available: a password is not kept");
    case PasswordStore::Status::Refused:
        return QObject::tr("The keyring refused to give the password");
    default:
        return QObject::tr("The keyring is locked or did not answer: try again");
    }
}

} // namespace ProfileHelpers

// The order of the table carries meaning: ports are given by position, and DefaultServerIndex
// picks an entry by index. Adding, removing or moving a host shifts both.
QStringList ConnectDialog::defaultServers()
{
    static const char* const hosts[] = {
        "irc.libera.chat",      "irc.oftc.net",          "irc.rizon.net",
        "irc.efnet.org",        "irc.undernet.org",      "irc.dal.net",
        "irc.quakenet.org",     "irc.ircnet.com",        "irc.gamesurge.net",
        "irc.snoonet.org",      "irc.esper.net",         "irc.hackint.org",
        "irc.swiftirc.net",     "irc.geekshed.net",      "irc.abjects.net",
        "irc.chat4all.org",     "irc.irc-hispano.org",   "irc.freenode.net",
        "irc.slashnet.org",     "irc.2600.net",          "irc.afternet.org",
        "irc.allnetwork.org",   "irc.anonops.com",       "irc.austnet.org",
        "irc.azzurra.org",      "irc.blitzed.org",       "irc.coldfront.net",
        "irc.darkmyst.org",     "irc.deltaanime.net",    "irc.dejatoons.net",
        "irc.explosionirc.net", "irc.furnet.org",        "irc.gimp.org",
        "irc.globalgamers.net", "irc.irchighway.net",    "irc.ircstorm.net",
        "irc.kampungchat.org",  "irc.link-net.org",      "irc.mibbit.net",
        "irc.mozilla.org",      "irc.newnet.net",        "irc.p2p-network.net",
        "irc.ponychat.net",     "irc.recycled-irc.net",  "irc.scarynet.org",
        "irc.serenia.net",      "irc.simosnap.com",      "irc.sorcery.net",
        "irc.spotchat.org",     "irc.stormbit.net",      "irc.synirc.net",
        "irc.techtronix.net",   "irc.tilde.chat",        "irc.twistednet.org",
        "irc.underworld.no",    "irc.webchat.org",       "irc.worldirc.org",
        "irc.xertion.org",      "irc.zeronode.net",      "irc.canternet.org",
        "irc.chatjunkies.org",  "irc.criten.net",        "irc.data.lt",
        "irc.europnet.org",     "irc.ext3.net",          "irc.forestnet.org",
        "irc.foonetic.net",     "irc.insiderz.net",      "irc.interlinked.me",
        "irc.krono.net",        "irc.perl.org",          "irc.rezosup.org",
    };
    QStringList servers;
    int position = 0;
    for (const char* host : hosts) {
        ++position;
        // Positions count from 1, three hosts to a row: 29 is the middle of the tenth row (9 * 3 +
        // 2) and 42 the end of the fourteenth (14 * 3). An insertion above them would hand these
        // ports to other hosts.
        const int port = position == 29 ? 6660 : position == 42 ? 7000 : 6667;
        servers << QStringLiteral("%1:%2").arg(QLatin1String(host)).arg(port);
    }
    return servers;
}

QString ConnectDialog::defaultServerAddress()
{
    return defaultServers().at(DefaultServerIndex);
}

// The port goes through an int, so different spellings meet in one id: "host:06667" and
// "host:6667" both become "host_6667".
QString ConnectDialog::serverId(const QString& host, int port)
{
    return host + QLatin1Char('_') + QString::number(port);
}

std::optional<QString> ConnectDialog::addressToId(const QString& address)
{
    const auto parts = splitAddress(address);
    if (!parts)
        return std::nullopt;
    return serverId(parts->first, parts->second);
}

// Only the last underscore is turned back, as the host may hold some of its own: "my_host_6667"
// becomes "my_host:6667". An id without an underscore comes back unchanged.
QString ConnectDialog::idToAddress(const QString& id)
{
    QString address = id;
    const qsizetype underscore = address.lastIndexOf(QLatin1Char('_'));
    if (underscore >= 0)
        address[underscore] = QLatin1Char(':');
    return address;
}

// The set is built on the first call and kept for the run. It knows nothing of the user's
// deletions: a deleted default server still counts as default.
bool ConnectDialog::isDefaultServer(const QString& id)
{
    static const QSet<QString> defaultIds = [] {
        QSet<QString> ids;
        for (const QString& address : defaultServers())
            if (const auto id = addressToId(address))
                ids.insert(*id);
        return ids;
    }();
    return defaultIds.contains(id);
}

ServerConfig ConnectDialog::loadServerConfig(const QString& id)
{
    QSettings settings;
    settings.beginGroup(ServersGroup + id);
    ServerConfig cfg;
    cfg.nickname = settings.value(QStringLiteral("nickname")).toString();
    cfg.altNickname = settings.value(QStringLiteral("altnick")).toString();
    cfg.realName = settings.value(QStringLiteral("realname")).toString();
    cfg.authMethod = settings.value(QStringLiteral("authmethod"), ServerConfig::DefaultAuthMethod).toString();
    // Filled only from an old clear-text value, since saveServerConfig() never writes this key. An
    // empty result therefore does not mean that the server has no password.
    cfg.password = settings.value(QStringLiteral("password")).toString();
    cfg.autojoinChannels = settings.value(QStringLiteral("autojoin")).toStringList();
    cfg.encoding = settings.value(QStringLiteral("encoding"), ServerConfig::DefaultEncoding).toString();
    cfg.useSsl = settings.value(QStringLiteral("ssl"), false).toBool();
    settings.endGroup();
    return cfg;
}

// The keyring entry, else an old clear-text value of the group. When the
// keyring could not be read, the clear-text value is only a guess.
void ConnectDialog::loadPassword(const QString& id, const QObject* context, PasswordLoaded done)
{
    // The callback is called without a check, so it must not be empty. It does not run at all if
    // the context is destroyed before the keyring answers.
    PasswordStore::read(id, context, [id, done = std::move(done)](const PasswordStore::Result& read) {
        if (read.status == PasswordStore::Status::Ok) {
            done(read.password, PasswordOrigin::Keyring, read.status);
            return;
        }
        // Read at the time of the answer, not of the question, so a clear-text value dropped in
        // between is not brought back.
        const QString clearText = loadServerConfig(id).password;
        if (read.failed())
            done(clearText, PasswordOrigin::Unreadable, read.status);
        else
            done(clearText, clearText.isEmpty() ? PasswordOrigin::None : PasswordOrigin::ClearText,
                 read.status);
    });
}

// The plain fields are written before this returns, while the password may follow later. The value
// given to done speaks of the password alone.
void ConnectDialog::saveServerConfig(const QString& id, const ServerConfig& cfg, QWidget* warnParent,
                                     PasswordWrite password, Stored done)
{
    QSettings settings;
    settings.beginGroup(ServersGroup + id);
    settings.setValue(QStringLiteral("nickname"), cfg.nickname);
    settings.setValue(QStringLiteral("altnick"), cfg.altNickname);
    settings.setValue(QStringLiteral("realname"), cfg.realName);
    settings.setValue(QStringLiteral("authmethod"), cfg.authMethod);
    settings.setValue(QStringLiteral("autojoin"), cfg.autojoinChannels);
    settings.setValue(QStringLiteral("encoding"), cfg.encoding);
    settings.setValue(QStringLiteral("ssl"), cfg.useSsl);
    // Derived from the id, so it replaces whatever address was seeded before.
    settings.setValue(QStringLiteral("address"), idToAddress(id));
    settings.endGroup();
    storePassword(id, cfg.password, password, warnParent, done);
}

// Runs of commas and white space count as one separator: "dev, #qt  help" gives "#dev", "#qt" and
// "#help". Text with nothing but separators gives an empty list; duplicates stay.
QStringList ConnectDialog::parseChannelList(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    QStringList channels;
    for (const QString& part : text.split(separators, Qt::SkipEmptyParts))
        channels << withChannelHash(part);
    return channels;
}

// An empty name would become a bare "#"; parseChannelList() skips empty parts before it calls
// this.
QString ConnectDialog::withChannelHash(const QString& name)
{
    return name.startsWith(QLatin1Char('#')) ? name : QLatin1Char('#') + name;
}

void ConnectDialog::loadDeletedDefaults()
{
    m_deletedDefaultIds = readIdSet(DeletedDefaultsKey);
}

void ConnectDialog::saveDeletedDefaults()
{
    writeIdSet(DeletedDefaultsKey, m_deletedDefaultIds);
}

void ConnectDialog::loadFavorites()
{
    m_favoriteServers = readIdSet(FavoritesKey);
}

void ConnectDialog::saveFavorites()
{
    writeIdSet(FavoritesKey, m_favoriteServers);
}

// Drops the settings group and the dialog's state for the server. The row in the list, the custom
// list and the set of deleted defaults are left alone.
void ConnectDialog::removeServerConfig(const QString& id, bool removePassword)
{
    QSettings().remove(ServersGroup + id);
    if (removePassword)
        removePasswordEntry(id);
    // These removals must come after removePasswordEntry(), which looks up the origin to see
    // whether the keyring needs asking. The number in m_passwordVersions stays, so late answers
    // can still be told from current ones.
    m_serverConfigs.remove(id);
    m_passwordOrigins.remove(id);
    m_passwordTrouble.remove(id);
    m_favoriteServers.remove(id);
    saveFavorites();
}

// Only an entry known to be absent is not asked for; a server this dialog
// never read may still have one.
void ConnectDialog::removePasswordEntry(const QString& id)
{
    // Looks in the map directly, with Unread for a missing id; passwordOrigin() would answer None
    // and the keyring entry would be left behind.
    if (m_passwordOrigins.value(id, PasswordOrigin::Unread) == PasswordOrigin::None)
        return;
    // Raised before asking. If this removal takes 4 and a save then takes 5, the removal's answer
    // finds 5 and does not mark the new password as absent.
    const int version = ++m_passwordVersions[id];
    // The callback can outlive the dialog, so the guard is tested before any member is touched.
    removeKeyringEntry(id, this, [this, guard = QPointer<ConnectDialog>(this), id, version](bool removed) {
        if (guard && removed && m_passwordVersions.value(id) == version)
            m_passwordOrigins.insert(id, PasswordOrigin::None);
    });
}

// Writes the profile and keeps the dialog's copy and what it knows of the
// password in step with what the store holds once the keyring has answered.
void ConnectDialog::storeServerConfig(const QString& id, const ServerConfig& cfg, PasswordWrite password,
                                      PasswordOrigin originIfKept, Stored done)
{
    m_serverConfigs.insert(id, cfg);
    // Until the keyring answers, the entry holds either value.
    m_passwordOrigins.insert(id, password == PasswordWrite::Keep ? originIfKept : PasswordOrigin::Unread);
    // Raised for Keep as well, since a read still under way would otherwise put its password over
    // the profile just stored.
    const int version = ++m_passwordVersions[id];
    saveServerConfig(id, cfg, this, password,
                     [this, guard = QPointer<ConnectDialog>(this), id, cfg, password, version,
                      done = std::move(done)](bool stored) {
                         // With the dialog gone, done is not called at all, so callers must not
                         // count on it for cleaning up.
                         if (!guard)
                             return;
                         // For Keep the origin was settled above; for Replace only the newest
                         // write may settle it.
                         if (password == PasswordWrite::Replace && m_passwordVersions.value(id) == version) {
                             // After a failed write the entry may hold the old password or none.
                             // Unreadable makes whenPasswordKnown() ask the keyring again.
                             if (!stored)
                                 m_passwordOrigins.insert(id, PasswordOrigin::Unreadable);
                             else
                                 m_passwordOrigins.insert(id, cfg.password.isEmpty() ? PasswordOrigin::None
                                                                                     : PasswordOrigin::Keyring);
                         }
                         if (done)
                             done(stored);
                     });
}

// An id missing from the map counts as None, so passwordKnown() is true for it and nobody waits on
// the keyring.
ConnectDialog::PasswordOrigin ConnectDialog::passwordOrigin(const QString& id) const
{
    return m_passwordOrigins.value(id, PasswordOrigin::None);
}

bool ConnectDialog::passwordKnown(const QString& id) const
{
    const PasswordOrigin origin = passwordOrigin(id);
    return origin != PasswordOrigin::Unread && origin != PasswordOrigin::Unreadable;
}

// A password the user did not touch is written only to move an old
// clear-text value into the keyring; otherwise the keyring already holds
// it, or could not be read and must not be overwritten.
ConnectDialog::PasswordWrite ConnectDialog::untouchedPasswordWrite(const QString& id) const
{
    return passwordOrigin(id) == PasswordOrigin::ClearText ? PasswordWrite::Replace : PasswordWrite::Keep;
}

// The password is read only when something needs it: a dialog that
// opened on a keyring's answer for every listed server would wait for it.
void ConnectDialog::loadListedConfig(const QString& id)
{
    // The password in this copy is at most an old clear-text value until whenPasswordKnown() has
    // put the keyring's answer in.
    m_serverConfigs.insert(id, loadServerConfig(id));
    m_passwordOrigins.insert(id, PasswordOrigin::Unread);
}

// The editor gave a server a new address before the keyring had given its
// password: once the keyring does, the password goes to the new address,
// unless the profile there has been written since.
void ConnectDialog::movePasswordLater(const QString& fromId, const QString& toId)
{
    // An id never written reads as 0, and value() adds no entry. Any later store for the new
    // address raises the number and calls the move off.
    const int version = m_passwordVersions.value(toId);
    loadPassword(fromId, this, [this, fromId, toId, version](const QString& password, PasswordOrigin origin,
                                                             PasswordStore::Status) {
        // Only a password that came from the keyring is moved; after any other answer both
        // addresses stay as they are.
        if (origin != PasswordOrigin::Keyring || m_passwordVersions.value(toId) != version
            || !m_serverConfigs.contains(toId))
            return;
        ServerConfig withPassword = m_serverConfigs.value(toId);
        withPassword.password = password;
        // The old entry goes only after the new one is stored, so a failed write leaves the
        // password at the old address. The origin passed here has no effect, as it counts only for
        // Keep.
        storeServerConfig(toId, withPassword, PasswordWrite::Replace, PasswordOrigin::None,
                          [this, fromId](bool stored) {
                              if (stored)
                                  removeKeyringEntry(fromId, this);
                          });
    });
}

// A keyring that could not tell before (locked, not answering) is asked
// again: it may have been unlocked since.
void ConnectDialog::whenPasswordKnown(const QString& id, std::function<void()> then)
{
    // A known password runs the callback at once, inside this call; otherwise it runs when the
    // keyring answers.
    if (passwordKnown(id)) {
        then();
        return;
    }
    // The first waiter starts the read and later ones just join: three calls before the answer
    // make one read and three callbacks, in the order they came.
    QList<std::function<void()>>& waiters = m_passwordWaiters[id];
    waiters.append(std::move(then));
    if (waiters.size() > 1)
        return; // an answer is on its way
    // Unreadable goes back to Unread while the new question is open.
    m_passwordOrigins.insert(id, PasswordOrigin::Unread);
    const int version = m_passwordVersions.value(id);
    loadPassword(id, this, [this, id, version](const QString& password, PasswordOrigin origin,
                                               PasswordStore::Status status) {
        // A profile written or removed meanwhile knows better than this answer.
        if (m_serverConfigs.contains(id) && m_passwordVersions.value(id) == version) {
            m_serverConfigs[id].password = password;
            m_passwordOrigins.insert(id, origin);
            m_passwordTrouble.insert(id, status);
        }
        // Taken out of the map before the first one runs, so a waiter that asks again for this id
        // starts a new read instead of joining a finished one. Waiters also run when the read
        // failed or its answer was passed over, so they must look at passwordKnown() themselves.
        const QList<std::function<void()>> waiting = m_passwordWaiters.take(id);
        for (const auto& waiter : waiting)
            waiter();
    });
}

// Rebuilds the custom list from the rows, so a server without a row drops out of it. Rows that do
// not split into host and port are skipped, and default servers are left out because
// loadSettings() takes them from the table.
void ConnectDialog::saveServerList()
{
    QSettings settings;
    QStringList customIds;
    for (int row = 0; row < serverListWidget->count(); ++row) {
        const QString address = cleanAddress(serverListWidget->item(row)->text());
        const auto id = addressToId(address);
        if (!id)
            continue;
        seedAddress(settings, *id, address);
        if (!isDefaultServer(*id))
            customIds << *id;
    }
    settings.setValue(CustomListKey, customIds);
}

void ConnectDialog::saveSettings()
{
    const QString entry = server() + QLatin1Char(':') + QString::number(port());
    QStringList history = readList(HistoryKey);
    // A server used again moves to the end instead of appearing twice, and loadSettings() takes
    // the last entry as the latest. With ten others stored, a new one makes eleven and the oldest
    // is dropped.
    history.removeAll(entry);
    history.append(entry);
    while (history.size() > HistoryLimit)
        history.removeFirst();
    QSettings().setValue(HistoryKey, history);
}

// The rows of the server list and the form's server, as the dialog opens.
void ConnectDialog::loadSettings()
{
    // Both sets are read first: the loop over the default servers needs to know which ones the
    // user deleted.
    loadFavorites();
    loadDeletedDefaults();

    QStringList listedIds;
    {
        QSettings settings;
        for (const QString& entry : defaultServers()) {
            const auto id = addressToId(entry);
            if (!id || m_deletedDefaultIds.contains(*id))
                continue;
            listedIds << *id;
            seedAddress(settings, *id, entry);
        }
        // Custom servers follow the defaults. An id already listed is skipped, so each server gets
        // one row.
        for (const QString& id : settings.value(CustomListKey).toStringList()) {
            if (listedIds.contains(id))
                continue;
            listedIds << id;
            seedAddress(settings, id, idToAddress(id));
        }
    }

    // The version numbers are not reset, so a callback from before a reload cannot match a number
    // handed out again.
    m_serverConfigs.clear();
    m_passwordOrigins.clear();
    m_passwordTrouble.clear();
    for (const QString& id : listedIds)
        loadListedConfig(id);

    serverListWidget->clear();
    {
        QSettings settings;
        for (const QString& id : listedIds) {
            // The stored address is preferred; the one derived from the id stands in when it is
            // missing or empty.
            QString address = settings.value(addressKey(id)).toString();
            if (address.isEmpty())
                address = idToAddress(id);
            serverListWidget->addItem(rowText(address));
        }
    }
    reorderServerList();

    QString lastServer;
    const QStringList history = readList(HistoryKey);
    if (!history.isEmpty()) {
        const QStringList parts = history.last().split(QLatin1Char(':'), Qt::KeepEmptyParts);
        // A latest entry that does not split in two is ignored, older ones are not tried, and the
        // choice falls to the default server below.
        if (parts.size() == 2) {
            lastServer = history.last();
            serverEdit->setText(parts.at(0));
            portEdit->setText(parts.at(1));
        }
    }

    if (!lastServer.isEmpty()) {
        if (QListWidgetItem* row = findRowByAddress(lastServer)) {
            serverListWidget->setCurrentItem(row);
        } else {
            // The id has a value here, because lastServer is set only after the same two-part test
            // that splitAddress() makes. The profile is in the map before its row is added and
            // selected.
            loadListedConfig(*addressToId(lastServer));
            serverListWidget->addItem(lastServer);
            serverListWidget->setCurrentRow(serverListWidget->count() - 1);
            // Puts the server in the custom list, unless it is a default one, and seeds its
            // address, so the new row is there at the next load.
            saveServerList();
        }
        return;
    }
    // Without a usable history the fixed default server is selected, or the first row if the user
    // deleted that one. An empty list selects nothing.
    if (QListWidgetItem* row = findRowByAddress(defaultServerAddress()))
        serverListWidget->setCurrentItem(row);
    else if (serverListWidget->count() > 0)
        serverListWidget->setCurrentRow(0);
}
