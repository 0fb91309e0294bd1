#include "ConnectDialog.h"

#include "DialogButtons.h"
#include "PasswordStore.h"
#include "ProfileHelpers.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>

#include <tuple>

using namespace ProfileHelpers;

namespace {

const QString FavoritesKey = QStringLiteral("servers/favorites");
const QString DeletedDefaultsKey = QStringLiteral("servers/deletedDefaultServers");
const QString CustomListKey = QStringLiteral("servers/customList");
const QString HistoryKey = QStringLiteral("connection/history");
constexpr int HistoryLimit = 10;

// Index of the fixed default server in the built-in table.
constexpr int DefaultServerIndex = 0;

QString addressKey(const QString& id)
{
    return ServersGroup + id + QStringLiteral("/address");
}

QStringList readList(const QString& key)
{
    return QSettings().value(key).toStringList();
}

QSet<QString> readIdSet(const QString& key)
{
    const QStringList ids = readList(key);
    return QSet<QString>(ids.begin(), ids.end());
}

void writeIdSet(const QString& key, const QSet<QString>& ids)
{
    QSettings().setValue(key, QStringList(ids.begin(), ids.end()));
}

void seedAddress(QSettings& settings, const QString& id, const QString& address)
{
    if (!settings.contains(addressKey(id)))
        settings.setValue(addressKey(id), address);
}

// Plain words for the user; the keyring's own text under the details.
void warnKeyring(QWidget* parent, const QString& title, const QString& text, const QString& details)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.setDetailedText(details);
    DialogButtons::style(box, QString());
    box.exec();
}

void warnPasswordNotSaved(QWidget* parent, const QString& id, const QString& why)
{
    warnKeyring(parent, QObject::tr("Password not saved"),
                QObject::tr("No keyring is available, so the password for %1 was not saved.")
                    .arg(ConnectDialog::idToAddress(id)),
                why);
}

// The keyring holds the password; the settings group never does. A legacy
// clear-text value is dropped only once the keyring has taken over, so a
// missing keyring cannot lose it.
bool storePassword(QSettings& group, const QString& id, const QString& password,
                   ConnectDialog::PasswordWrite mode, QWidget* warnParent)
{
    if (mode == ConnectDialog::PasswordWrite::Keep)
        return true;
    if (password.isEmpty()) {
        // The user cleared it: no clear-text copy stays, whatever the keyring did.
        group.remove(QStringLiteral("password"));
        return removeKeyringEntry(id, warnParent);
    }
    const PasswordStore::Result written = PasswordStore::writePassword(id, password);
    if (written.status != PasswordStore::Status::Ok) {
        warnPasswordNotSaved(warnParent, id, written.error);
        return false;
    }
    group.remove(QStringLiteral("password"));
    return true;
}

// The keyring entry, else an old clear-text value of the group. When the
// keyring could not be read, the clear-text value is only a guess.
std::pair<QString, ConnectDialog::PasswordOrigin> readPassword(const QSettings& group, const QString& id)
{
    using Origin = ConnectDialog::PasswordOrigin;
    const PasswordStore::Result read = PasswordStore::readPassword(id);
    if (read.status == PasswordStore::Status::Ok)
        return {read.password, Origin::Keyring};
    const QString clearText = group.value(QStringLiteral("password")).toString();
    if (read.status == PasswordStore::Status::Failed)
        return {clearText, Origin::Unreadable};
    return {clearText, clearText.isEmpty() ? Origin::None : Origin::ClearText};
}

} // namespace

namespace ProfileHelpers {

std::optional<std::pair<QString, int>> splitAddress(const QString& address)
{
    const QStringList parts = address.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return std::nullopt;
    return std::make_pair(parts.at(0), parts.at(1).toInt(nullptr, 10));
}

bool removeKeyringEntry(const QString& id, QWidget* warnParent)
{
    const PasswordStore::Result removed = PasswordStore::removePassword(id);
    if (removed.status != PasswordStore::Status::Failed)
        return true;
    warnKeyring(warnParent, QObject::tr("Password not removed"),
                QObject::tr("No keyring is available, so the password for %1 was not removed and "
                            "may come back later.")
                    .arg(ConnectDialog::idToAddress(id)),
                removed.error);
    return false;
}

} // namespace ProfileHelpers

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
        const int port = position == 29 ? 6660 : position == 42 ? 7000 : 6667;
        servers << QStringLiteral("%1:%2").arg(QLatin1String(host)).arg(port);
    }
    return servers;
}

QString ConnectDialog::defaultServerAddress()
{
    return defaultServers().at(DefaultServerIndex);
}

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

QString ConnectDialog::idToAddress(const QString& id)
{
    QString address = id;
    const qsizetype underscore = address.lastIndexOf(QLatin1Char('_'));
    if (underscore >= 0)
        address[underscore] = QLatin1Char(':');
    return address;
}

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

ServerConfig ConnectDialog::loadServerConfig(const QString& id, PasswordOrigin* origin)
{
    QSettings settings;
    settings.beginGroup(ServersGroup + id);
    ServerConfig cfg;
    cfg.nickname = settings.value(QStringLiteral("nickname")).toString();
    cfg.altNickname = settings.value(QStringLiteral("altnick")).toString();
    cfg.realName = settings.value(QStringLiteral("realname")).toString();
    cfg.authMethod = settings.value(QStringLiteral("authmethod"), ServerConfig::DefaultAuthMethod).toString();
    PasswordOrigin passwordOrigin = PasswordOrigin::None;
    std::tie(cfg.password, passwordOrigin) = readPassword(settings, id);
    if (origin)
        *origin = passwordOrigin;
    cfg.autojoinChannels = settings.value(QStringLiteral("autojoin")).toStringList();
    cfg.encoding = settings.value(QStringLiteral("encoding"), ServerConfig::DefaultEncoding).toString();
    cfg.useSsl = settings.value(QStringLiteral("ssl"), false).toBool();
    settings.endGroup();
    return cfg;
}

bool ConnectDialog::saveServerConfig(const QString& id, const ServerConfig& cfg, QWidget* warnParent,
                                     PasswordWrite password)
{
    QSettings settings;
    settings.beginGroup(ServersGroup + id);
    settings.setValue(QStringLiteral("nickname"), cfg.nickname);
    settings.setValue(QStringLiteral("altnick"), cfg.altNickname);
    settings.setValue(QStringLiteral("realname"), cfg.realName);
    settings.setValue(QStringLiteral("authmethod"), cfg.authMethod);
    const bool passwordStored = storePassword(settings, id, cfg.password, password, warnParent);
    settings.setValue(QStringLiteral("autojoin"), cfg.autojoinChannels);
    settings.setValue(QStringLiteral("encoding"), cfg.encoding);
    settings.setValue(QStringLiteral("ssl"), cfg.useSsl);
    settings.setValue(QStringLiteral("address"), idToAddress(id));
    settings.endGroup();
    return passwordStored;
}

QStringList ConnectDialog::parseChannelList(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    QStringList channels;
    for (const QString& part : text.split(separators, Qt::SkipEmptyParts))
        channels << withChannelHash(part);
    return channels;
}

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

void ConnectDialog::removeServerConfig(const QString& id, bool removePassword)
{
    QSettings().remove(ServersGroup + id);
    if (removePassword)
        removePasswordEntry(id);
    m_serverConfigs.remove(id);
    m_passwordOrigins.remove(id);
    m_favoriteServers.remove(id);
    saveFavorites();
}

// Only an entry known to be absent is not asked for; a server this dialog
// never read may still have one.
void ConnectDialog::removePasswordEntry(const QString& id)
{
    if (m_passwordOrigins.value(id, PasswordOrigin::Unreadable) == PasswordOrigin::None)
        return;
    if (removeKeyringEntry(id, this))
        m_passwordOrigins.insert(id, PasswordOrigin::None);
}

// Writes the profile and keeps the dialog's copy and what it knows of the
// password in step with what the store now holds.
bool ConnectDialog::storeServerConfig(const QString& id, const ServerConfig& cfg, PasswordWrite password,
                                      PasswordOrigin originIfKept)
{
    const bool stored = saveServerConfig(id, cfg, this, password);
    m_serverConfigs.insert(id, cfg);
    if (password == PasswordWrite::Keep)
        m_passwordOrigins.insert(id, originIfKept);
    else if (!stored)
        m_passwordOrigins.insert(id, PasswordOrigin::Unreadable);
    else
        m_passwordOrigins.insert(id, cfg.password.isEmpty() ? PasswordOrigin::None : PasswordOrigin::Keyring);
    return stored;
}

ConnectDialog::PasswordOrigin ConnectDialog::passwordOrigin(const QString& id) const
{
    return m_passwordOrigins.value(id, PasswordOrigin::None);
}

// A password the user did not touch is written only to move an old
// clear-text value into the keyring; otherwise the keyring already holds
// it, or could not be read and must not be overwritten.
ConnectDialog::PasswordWrite ConnectDialog::untouchedPasswordWrite(const QString& id) const
{
    return passwordOrigin(id) == PasswordOrigin::ClearText ? PasswordWrite::Replace : PasswordWrite::Keep;
}

void ConnectDialog::loadListedConfig(const QString& id)
{
    PasswordOrigin origin = PasswordOrigin::None;
    m_serverConfigs.insert(id, loadServerConfig(id, &origin));
    m_passwordOrigins.insert(id, origin);
}

// The keyring may answer again since the dialog opened.
void ConnectDialog::rereadUnreadablePassword(const QString& id)
{
    if (passwordOrigin(id) != PasswordOrigin::Unreadable)
        return;
    PasswordOrigin origin = PasswordOrigin::Unreadable;
    const QString password = loadServerConfig(id, &origin).password;
    if (origin == PasswordOrigin::Unreadable)
        return;
    m_serverConfigs[id].password = password;
    m_passwordOrigins.insert(id, origin);
}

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
    history.removeAll(entry);
    history.append(entry);
    while (history.size() > HistoryLimit)
        history.removeFirst();
    QSettings().setValue(HistoryKey, history);
}

// The rows of the server list and the form's server, as the dialog opens.
void ConnectDialog::loadSettings()
{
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
        for (const QString& id : settings.value(CustomListKey).toStringList()) {
            if (listedIds.contains(id))
                continue;
            listedIds << id;
            seedAddress(settings, id, idToAddress(id));
        }
    }

    m_serverConfigs.clear();
    m_passwordOrigins.clear();
    for (const QString& id : listedIds)
        loadListedConfig(id);

    serverListWidget->clear();
    {
        QSettings settings;
        for (const QString& id : listedIds) {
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
            loadListedConfig(*addressToId(lastServer));
            serverListWidget->addItem(lastServer);
            serverListWidget->setCurrentRow(serverListWidget->count() - 1);
            saveServerList();
        }
        return;
    }
    if (QListWidgetItem* row = findRowByAddress(defaultServerAddress()))
        serverListWidget->setCurrentItem(row);
    else if (serverListWidget->count() > 0)
        serverListWidget->setCurrentRow(0);
}
