/*
 * Stores server profiles in QSettings, with their passwords in the keyring, and lets the user
 * choose, edit and connect to one. A profile is found by its id, made from the address in its list
 * row, and the dialog keeps copies in m_serverConfigs beside what it knows of each password in
 * m_passwordOrigins. Selecting a row copies its profile into the form; Connect merges form and
 * profile, checks the nicknames, stores the result and leaves it in m_activeConfig. Adding and
 * editing go through ServerEditDialog, whose result ConnectDialog validates and saves.
 */
#include "ConnectDialog.h"

#include "NicknameRule.h"
#include "PasswordStore.h"
#include "ThemeManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QIntValidator>
#include <QPainter>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace {

// The id of a profile follows the slash, and its group lies beside the list keys below. An id made
// by serverId contains an underscore, so it cannot equal favorites, deletedDefaultServers or
// customList.
const QString ServersGroup = QStringLiteral("servers/");
const QString FavoritesKey = QStringLiteral("servers/favorites");
const QString DeletedDefaultsKey = QStringLiteral("servers/deletedDefaultServers");
const QString CustomListKey = QStringLiteral("servers/customList");
const QString HistoryKey = QStringLiteral("connection/history");
constexpr int HistoryLimit = 10;

// Index of the fixed default server in the built-in table.
constexpr int DefaultServerIndex = 0;

// For the id irc.oftc.net_6667 the key is servers/irc.oftc.net_6667/address.
QString addressKey(const QString& id)
{
    return ServersGroup + id + QStringLiteral("/address");
}

QStringList readList(const QString& key)
{
    // A key that was never written gives an empty list, so a first start needs no special case.
    return QSettings().value(key).toStringList();
}

QSet<QString> readIdSet(const QString& key)
{
    const QStringList ids = readList(key);
    return QSet<QString>(ids.begin(), ids.end());
}

// The set has no order, so the stored list may change order from one save to the next; readers
// must not rely on it.
void writeIdSet(const QString& key, const QSet<QString>& ids)
{
    QSettings().setValue(key, QStringList(ids.begin(), ids.end()));
}

// Writes only when the key is absent. It runs for each listed server at every load and list save,
// and an address already stored must survive that.
void seedAddress(QSettings& settings, const QString& id, const QString& address)
{
    if (!settings.contains(addressKey(id)))
        settings.setValue(addressKey(id), address);
}

// Plain words for the user; the keyring's own text under the details.
void warnKeyring(QWidget* parent, const QString& title, const QString& text, const QString& details)
{
    // exec blocks until the user closes the box, so a store or removal that fails does not return
    // to its caller before then.
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.setDetailedText(details);
    box.exec();
}

void warnPasswordNotSaved(QWidget* parent, const QString& id, const QString& why)
{
    warnKeyring(parent, QObject::tr("Password not saved"),
                QObject::tr("No keyring is available, so the password for %1 was not saved.")
                    .arg(ConnectDialog::idToAddress(id)),
                why);
}

// A removal the keyring did not carry out leaves the old password to come
// back later, so it is reported like a failed write.
bool removeKeyringEntry(const QString& id, QWidget* warnParent)
{
    const PasswordStore::Result removed = PasswordStore::removePassword(id);
    // Only Failed counts as not removed. Every other status returns true, and the caller may then
    // record that the keyring holds nothing for this id.
    if (removed.status != PasswordStore::Status::Failed)
        return true;
    warnKeyring(warnParent, QObject::tr("Password not removed"),
                QObject::tr("No keyring is available, so the password for %1 was not removed and "
                            "may come back later.")
                    .arg(ConnectDialog::idToAddress(id)),
                removed.error);
    return false;
}

// The keyring holds the password; the settings group never does. A legacy
// clear-text value is dropped only once the keyring has taken over, so a
// missing keyring cannot lose it.
bool storePassword(QSettings& group, const QString& id, const QString& password,
                   ConnectDialog::PasswordWrite mode, QWidget* warnParent)
{
    // Keep touches neither the keyring nor a clear-text value, and reports success because nothing
    // was asked for.
    if (mode == ConnectDialog::PasswordWrite::Keep)
        return true;
    if (password.isEmpty()) {
        // The user cleared it: no clear-text copy stays, whatever the keyring did.
        group.remove(QStringLiteral("password"));
        return removeKeyringEntry(id, warnParent);
    }
    const PasswordStore::Result written = PasswordStore::writePassword(id, password);
    // Anything but Ok leaves the group's clear-text value where it is and returns false, which
    // storeServerConfig records as Unreadable.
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
    // The origin returned with the password decides later whether an untouched password may be
    // written. Ok gives Keyring, Failed gives Unreadable, and any other status gives ClearText or
    // None, depending on whether the group still has a value.
    const PasswordStore::Result read = PasswordStore::readPassword(id);
    if (read.status == PasswordStore::Status::Ok)
        return {read.password, Origin::Keyring};
    const QString clearText = group.value(QStringLiteral("password")).toString();
    if (read.status == PasswordStore::Status::Failed)
        return {clearText, Origin::Unreadable};
    return {clearText, clearText.isEmpty() ? Origin::None : Origin::ClearText};
}

// Host and port of "host:port"; nullopt unless there is exactly one ':'.
std::optional<std::pair<QString, int>> splitAddress(const QString& address)
{
    // Empty parts are kept so that ":6667" splits into an empty host and 6667, which is how
    // addServer opens the editor with only a port. A port that is not a number becomes 0.
    // "a:b:6667" has three parts and gives nullopt.
    const QStringList parts = address.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return std::nullopt;
    return std::make_pair(parts.at(0), parts.at(1).toInt(nullptr, 10));
}

// Why the nicknames of a profile cannot register, or empty; a field left
// empty is not judged here.
QString nicknamesProblem(const QString& nick, const QString& altNick)
{
    // The main nickname is judged first and only one problem is reported. The empty check comes
    // before NicknameRule::problem, which would report an empty name as a problem, while here an
    // empty field is allowed.
    if (const QString why = nick.isEmpty() ? QString() : NicknameRule::problem(nick); !why.isEmpty())
        return QObject::tr("The nickname is not usable. %1").arg(why);
    if (const QString why = altNick.isEmpty() ? QString() : NicknameRule::problem(altNick); !why.isEmpty())
        return QObject::tr("The alternative nickname is not usable. %1").arg(why);
    return {};
}

// %1 is the accent colour. The selectors name connectButton, so showConnectError has to give its
// OK button that object name or none of these rules apply.
const char* ErrorButtonSheet =
    "QPushButton#connectButton {  background-color: %1; color: white; border: none; "
    "border-radius: 6px;  padding: 8px 16px; font-size: 14px; font-weight: 500;}"
    "QPushButton#connectButton:hover { background-color: #0062CC; }"
    "QPushButton#connectButton:pressed { background-color: #0051AA; }";

// %1 is the background, %2 the text, %3 the hover colour of No and %4 the accent. The placeholders
// are filled by number, so it does not matter that %4 stands before %3 in the text. The yesButton
// and noButton names are set in deleteServer.
const char* DeleteBoxSheet =
    "QMessageBox { background-color: %1; }"
    "QLabel { color: %2; font-size: 13px; }"
    "QPushButton { border-radius: 6px; padding: 10px 24px; font-size: 14px; font-weight: 500; }"
    "QPushButton#yesButton { background-color: %4; color: white; border: none; }"
    "QPushButton#yesButton:hover { background-color: #0062CC; }"
    "QPushButton#yesButton:pressed { background-color: #0051AA; }"
    "QPushButton#noButton { background-color: transparent; color: #FF3B30; border: 1px solid #FF3B30; }"
    "QPushButton#noButton:hover { background-color: %3; }";

// The connect dialog's own colours; every theme but "dark" takes the light set.
struct DialogColours
{
    // dialogColours fills this struct by position, so a field that is added or moved here must be
    // added or moved in both of its value lists.
    QString bgColor;
    QString textColor;        // labels, fields and list
    QString titleColor;
    QString inputBorder;      // fields and list
    QString inputBg;
    QString listBg;
    QString listAltBg;
    QString listHover;
    QString listSelected;
    QString listSelectedText;
    QString cancelHover;
    QString addEditHover;
    QString deleteHover;
};

DialogColours dialogColours(const QString& theme)
{
    // The thirteen values follow the field order of DialogColours. In the dark set the first,
    // #2E2E2E, is bgColor, the eighth, #3A3A3A, is listHover and the last, #5F1E1E, is
    // deleteHover.
    if (theme == QLatin1String("dark")) {
        return {"#2E2E2E", "#DDDDDD", "#FFFFFF", "#555555", "#3E3E3E", "#1E1E1E", "#252525",
                "#3A3A3A", "#505050", "#FFFFFF", "#5F1E1E", "#1E3A5F", "#5F1E1E"};
    }
    return {"#FFFFFF", "#333333", "#1d1d1f", "#D1D1D6", "#FFFFFF", "#FFFFFF", "#F9F9F9",
            "#E8F0FE", ThemeManager::AccentColor, "white", "#FFE5E5", "#E5F0FF", "#FFE5E5"};
}

// Accent and destructive colours are the same in every theme.
QString dialogSheet(const DialogColours& c, const ThemeManager::Palette& p)
{
    // Border and padding add up to the same size with and without focus, so nothing shifts. A
    // field has 1 + 8 pixels above its text and 2 + 7 when focused; Connect has no border and 10
    // pixels, then 2 + 8; Cancel has 1 + 10, then 2 + 9. Change a border and its padding together.
    auto rule = &ThemeManager::rule;
    // Rules with an object name are more specific than the plain QPushButton rule and override it.
    // The names in them must match those set in buildWindow, or a button falls back to the plain
    // shape.
    return rule("QDialog", {"background-color: " + c.bgColor})
        + rule("QLabel", {"color: " + c.textColor, "font-size: 13px"})
        + rule("QLabel#titleLabel", {"font-size: 22px", "font-weight: bold", "color: " + c.titleColor})
        + rule("QLineEdit", {"border: 1px solid " + c.inputBorder, "border-radius: 6px", "padding: 8px 12px",
                             "font-size: 14px", "background: " + c.inputBg, "color: " + c.textColor,
                             "selection-background-color: " + p.accent})
        + rule("QLineEdit:focus", {"border: 2px solid " + p.accent, "padding: 7px 11px"})
        // The row delegate paints from the palette, which the selection
        // colours reach only as the list's own properties.
        + rule("QListWidget", {"background-color: " + c.listBg, "color: " + c.textColor,
                               "border: 1px solid " + c.inputBorder, "border-radius: 6px",
                               "alternate-background-color: " + c.listAltBg, "font-size: 14px",
                               "selection-background-color: " + c.listSelected,
                               "selection-color: " + c.listSelectedText})
        + rule("QListWidget::item:hover", {"background-color: " + c.listHover})
        + rule("QListWidget::item:selected",
               {"background-color: " + c.listSelected, "color: " + c.listSelectedText})
        // Keyboard focus: the list is framed like a focused field, buttons
        // and the check box get a ring in the text colour (seen also on the
        // accent-filled Connect), paddings shrunk to keep their size.
        + rule("QListWidget:focus", {"border: 2px solid " + p.accent})
        + rule("QPushButton", {"border-radius: 6px", "padding: 10px 24px", "font-size: 14px", "font-weight: 500"})
        + rule("QPushButton#connectButton", {"background-color: " + p.accent, "color: white", "border: none"})
        + rule("QPushButton#connectButton:hover", {"background-color: " + p.accentHover})
        + rule("QPushButton#connectButton:pressed", {"background-color: #0051AA"})
        + rule("QPushButton#connectButton:focus", {"border: 2px solid " + c.textColor, "padding: 8px 22px"})
        + rule("QPushButton#cancelButton", {"background-color: transparent", "color: " + p.destructiveColor,
                                            "border: 1px solid " + p.destructiveColor})
        + rule("QPushButton#cancelButton:hover", {"background-color: " + c.cancelHover})
        + rule("QPushButton#cancelButton:focus", {"border: 2px solid " + c.textColor, "padding: 9px 23px"})
        + rule("QPushButton#addButton, QPushButton#editButton",
               {"background-color: transparent", "color: " + p.accent, "border: 1px solid " + p.accent,
                "border-radius: 6px", "padding: 8px 16px", "font-size: 13px", "font-weight: 500"})
        + rule("QPushButton#addButton:hover, QPushButton#editButton:hover",
               {"background-color: " + c.addEditHover})
        + rule("QPushButton#addButton:focus, QPushButton#editButton:focus",
               {"border: 2px solid " + c.textColor, "padding: 7px 15px"})
        + rule("QPushButton#deleteButton",
               {"background-color: transparent", "color: " + p.destructiveColor,
                "border: 1px solid " + p.destructiveColor, "border-radius: 6px", "padding: 8px 16px",
                "font-size: 13px", "font-weight: 500"})
        + rule("QPushButton#deleteButton:hover", {"background-color: " + c.deleteHover})
        + rule("QPushButton#deleteButton:focus", {"border: 2px solid " + c.textColor, "padding: 7px 15px"})
        + rule("QCheckBox", {"border: 1px solid transparent", "border-radius: 4px", "padding: 2px"})
        + rule("QCheckBox:focus", {"border-color: " + c.textColor});
}

} // namespace

// ---------------------------------------------------------------------------
// Profile store

QStringList ConnectDialog::defaultServers()
{
    // The order of this table carries meaning: defaultServers derives the ports from the position,
    // and DefaultServerIndex picks the preselected server. Inserting or removing a host moves both
    // for all that follow.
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
        // position counts from 1, as it is raised before use. The 29th host, irc.deltaanime.net,
        // gets port 6660 and the 42nd, irc.p2p-network.net, gets 7000; the rest use 6667.
        const int port = position == 29 ? 6660 : position == 42 ? 7000 : 6667;
        servers << QStringLiteral("%1:%2").arg(QLatin1String(host)).arg(port);
    }
    return servers;
}

// With index 0 this is irc.libera.chat:6667.
QString ConnectDialog::defaultServerAddress()
{
    return defaultServers().at(DefaultServerIndex);
}

// The port goes last, which lets idToAddress find it again: irc.libera.chat and 6667 give
// irc.libera.chat_6667. Settings groups, keyring entries and the in-memory maps all use this form.
QString ConnectDialog::serverId(const QString& host, int port)
{
    return host + QLatin1Char('_') + QString::number(port);
}

// The port passes through a number on the way, so different spellings share an id:
// irc.oftc.net:6667 and irc.oftc.net:06667 both give irc.oftc.net_6667. The host is taken as
// written, including its case. Text without exactly one colon has no id.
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
    // The last underscore is the one serverId put in, while earlier ones belong to the host:
    // my_host_6667 becomes my_host:6667. An id without an underscore comes back unchanged.
    const qsizetype underscore = address.lastIndexOf(QLatin1Char('_'));
    if (underscore >= 0)
        address[underscore] = QLatin1Char(':');
    return address;
}

bool ConnectDialog::isDefaultServer(const QString& id)
{
    // Built once, on the first call, from the fixed table. A built-in server that the user deleted
    // still counts as default here; whether it is deleted is known only to m_deletedDefaultIds.
    static const QSet<QString> defaultIds = [] {
        QSet<QString> ids;
        for (const QString& address : defaultServers())
            if (const auto id = addressToId(address))
                ids.insert(*id);
        return ids;
    }();
    return defaultIds.contains(id);
}

// Reads one profile from the settings and its password through readPassword, which asks the
// keyring each time. An id that was never stored gives empty fields and the default authentication
// method and encoding. origin may be null when the caller does not need it.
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
    // Called while the group is open, because readPassword looks up its clear-text value by the
    // bare key "password".
    std::tie(cfg.password, passwordOrigin) = readPassword(settings, id);
    if (origin)
        *origin = passwordOrigin;
    cfg.autojoinChannels = settings.value(QStringLiteral("autojoin")).toStringList();
    cfg.encoding = settings.value(QStringLiteral("encoding"), ServerConfig::DefaultEncoding).toString();
    cfg.useSsl = settings.value(QStringLiteral("ssl"), false).toBool();
    settings.endGroup();
    return cfg;
}

// Returns only whether the password was dealt with; the other fields are written in either case. A
// false result therefore does not mean that the profile was not saved.
bool ConnectDialog::saveServerConfig(const QString& id, const ServerConfig& cfg, QWidget* warnParent,
                                     PasswordWrite password)
{
    QSettings settings;
    settings.beginGroup(ServersGroup + id);
    settings.setValue(QStringLiteral("nickname"), cfg.nickname);
    settings.setValue(QStringLiteral("altnick"), cfg.altNickname);
    settings.setValue(QStringLiteral("realname"), cfg.realName);
    settings.setValue(QStringLiteral("authmethod"), cfg.authMethod);
    // Runs inside the open group, since storePassword removes the bare key "password" from it.
    // When the keyring fails, its warning box is shown here, before the remaining fields are
    // written.
    const bool passwordStored = storePassword(settings, id, cfg.password, password, warnParent);
    settings.setValue(QStringLiteral("autojoin"), cfg.autojoinChannels);
    settings.setValue(QStringLiteral("encoding"), cfg.encoding);
    settings.setValue(QStringLiteral("ssl"), cfg.useSsl);
    // The address is rebuilt from the id rather than taken from the row, so the port is stored in
    // its plain number form.
    settings.setValue(QStringLiteral("address"), idToAddress(id));
    settings.endGroup();
    return passwordStored;
}

QStringList ConnectDialog::parseChannelList(const QString& text)
{
    // Commas and white space separate alike, and a run of them counts as one. "#linux, help  qt"
    // gives #linux, #help and #qt. Empty text gives an empty list; a name given twice stays twice.
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    QStringList channels;
    for (const QString& part : text.split(separators, Qt::SkipEmptyParts))
        channels << withChannelHash(part);
    return channels;
}

// Adds '#' only where it is missing, so a name that went through once is not changed by a second
// pass.
QString ConnectDialog::withChannelHash(const QString& name)
{
    return name.startsWith(QLatin1Char('#')) ? name : QLatin1Char('#') + name;
}

// The built-in table is fixed in the code, so a deletion can only be remembered as an id that
// loadSettings leaves out.
void ConnectDialog::loadDeletedDefaults()
{
    m_deletedDefaultIds = readIdSet(DeletedDefaultsKey);
}

void ConnectDialog::saveDeletedDefaults()
{
    writeIdSet(DeletedDefaultsKey, m_deletedDefaultIds);
}

// Must run before rows are made, because rowText looks into this set to decide on the marker.
void ConnectDialog::loadFavorites()
{
    m_favoriteServers = readIdSet(FavoritesKey);
}

void ConnectDialog::saveFavorites()
{
    writeIdSet(FavoritesKey, m_favoriteServers);
}

// Forgets a profile in the settings, both maps and the favourites, and saves the favourites at
// once. editServer passes false for removePassword, since the old keyring entry has to last until
// the new one is written.
void ConnectDialog::removeServerConfig(const QString& id, bool removePassword)
{
    QSettings().remove(ServersGroup + id);
    // Comes before the origin is dropped below. removePasswordEntry reads that origin to skip the
    // keyring when no entry is known to exist; without it the id would count as Unreadable and the
    // keyring would be asked needlessly.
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
    // An id missing from the map counts as Unreadable here, while passwordOrigin answers None for
    // it. The two defaults differ on purpose of use: a removal must still try, but a lookup has
    // nothing to report.
    if (m_passwordOrigins.value(id, PasswordOrigin::Unreadable) == PasswordOrigin::None)
        return;
    // After a failed removal the recorded origin stays as it was, so a later removal tries again.
    if (removeKeyringEntry(id, this))
        m_passwordOrigins.insert(id, PasswordOrigin::None);
}

// Writes the profile and keeps the dialog's copy and what it knows of the
// password in step with what the store now holds.
bool ConnectDialog::storeServerConfig(const QString& id, const ServerConfig& cfg, PasswordWrite password,
                                      PasswordOrigin originIfKept)
{
    const bool stored = saveServerConfig(id, cfg, this, password);
    // The copy takes the new password even when the keyring refused it, so it can still be used as
    // long as this dialog lives.
    m_serverConfigs.insert(id, cfg);
    // Three outcomes are recorded. Keep takes the origin the caller passes, because nothing was
    // written. A failed write or removal becomes Unreadable, as the content of the keyring is then
    // unknown. A successful one becomes None for an empty password and Keyring otherwise.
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
    // An id that was never loaded or stored gives None; addServer passes this on for a server that
    // is new to the dialog.
    return m_passwordOrigins.value(id, PasswordOrigin::None);
}

// A password the user did not touch is written only to move an old
// clear-text value into the keyring; otherwise the keyring already holds
// it, or could not be read and must not be overwritten.
ConnectDialog::PasswordWrite ConnectDialog::untouchedPasswordWrite(const QString& id) const
{
    return passwordOrigin(id) == PasswordOrigin::ClearText ? PasswordWrite::Replace : PasswordWrite::Keep;
}

// Fills both maps together, so that each listed id has a profile and an origin. It asks the
// keyring once for each call, and loadSettings calls it for every listed server.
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
    // Only the password is taken from the fresh read. The other fields of the dialog's copy stay
    // as they are.
    const QString password = loadServerConfig(id, &origin).password;
    // The keyring still does not answer, so the copy keeps the value it had, and an untouched
    // password will still not be written over the entry.
    if (origin == PasswordOrigin::Unreadable)
        return;
    m_serverConfigs[id].password = password;
    m_passwordOrigins.insert(id, origin);
}

// Writes the list as the rows show it, so rows must be added, renamed or removed before the call.
// Rows whose text has no id are skipped, and built-in servers are left out of the custom list
// because loadSettings adds them from the table.
void ConnectDialog::saveServerList()
{
    QSettings settings;
    QStringList customIds;
    for (int row = 0; row < serverListWidget->count(); ++row) {
        const QString address = cleanAddress(serverListWidget->item(row)->text());
        const auto id = addressToId(address);
        if (!id)
            continue;
        // Gives a row without a stored address its address key. A server that has just been
        // deleted must already be gone from the list, or this line would create its group anew.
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
    // An address used before moves to the end instead of appearing twice: connecting to a with a,
    // b, c stored gives b, c, a. loadSettings restores the last entry.
    history.removeAll(entry);
    history.append(entry);
    // The oldest entries stand first and are dropped first; with ten stored, an eleventh address
    // pushes out the first.
    while (history.size() > HistoryLimit)
        history.removeFirst();
    QSettings().setValue(HistoryKey, history);
}

// ---------------------------------------------------------------------------
// Construction and the server list

ConnectDialog::ConnectDialog(QWidget* parent)
    : QDialog(parent)
    , m_currentTheme(QStringLiteral("light"))
{
    setWindowTitle(tr("Connect to IRC Server"));
    setMinimumWidth(460);
    setMaximumWidth(560);
    setWindowFlags((windowFlags() & ~Qt::WindowMaximizeButtonHint) | Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_TranslucentBackground, false);

    // The widgets must exist before the connections below, and these must exist before
    // loadSettings, whose row selection fills the form through onServerListSelectionChanged.
    buildWindow();

    connect(serverListWidget, &QListWidget::currentItemChanged, this,
            &ConnectDialog::onServerListSelectionChanged);
    connect(addBtn, &QPushButton::clicked, this, &ConnectDialog::addServer);
    connect(editBtn, &QPushButton::clicked, this, &ConnectDialog::editServer);
    connect(deleteBtn, &QPushButton::clicked, this, &ConnectDialog::deleteServer);
    // These two buttons are not members, so they are looked up by the object names buildWindow
    // gives them. Renaming one there breaks both this lookup and the style sheet.
    auto* connectButton = findChild<QPushButton*>(QStringLiteral("connectButton"));
    auto* cancelButton = findChild<QPushButton*>(QStringLiteral("cancelButton"));
    connect(connectButton, &QPushButton::clicked, this, &ConnectDialog::onConnectClicked);
    connect(cancelButton, &QPushButton::clicked, this, &ConnectDialog::reject);
    // Any change of host or port means the form no longer shows the selected row.
    connect(serverEdit, &QLineEdit::textChanged, this, [this] { m_currentServerId.clear(); });
    connect(portEdit, &QLineEdit::textChanged, this, [this] { m_currentServerId.clear(); });

    loadSettings();
    // The style sheet sets paddings and font sizes, which change the size hint. It is applied
    // before the size is taken from the hint and fixed.
    applyTheme();
    resize(sizeHint());
    setFixedSize(size());
    // Changing window flags hides a widget that is already visible; here the dialog has not been
    // shown yet.
    setWindowFlags(windowFlags() & ~(Qt::WindowMaximizeButtonHint | Qt::WindowFullscreenButtonHint));
}

void ConnectDialog::buildWindow()
{
    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(28, 28, 28, 20);
    mainLayout->setSpacing(18);

    auto* title = new QLabel(tr("Connect to IRC"), this);
    title->setObjectName(QStringLiteral("titleLabel"));
    mainLayout->addWidget(title);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->setSpacing(12);

    // The object names serve the style sheet and lookups by name, and are not shown to the user,
    // so they are not translated.
    auto makeEdit = [this](const char* name, const QString& placeholder) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setPlaceholderText(placeholder);
        return edit;
    };

    // Only the host part is used as the placeholder. The optional can be dereferenced unchecked
    // because each built-in address is made with exactly one colon.
    serverEdit = makeEdit("serverEdit", splitAddress(defaultServerAddress())->first);
    form->addRow(tr("Server:"), serverEdit);

    portEdit = makeEdit("portEdit", QStringLiteral("6667"));
    portEdit->setFixedWidth(80);
    form->addRow(tr("Port:"), portEdit);

    auto* buttonColumn = new QWidget(this);
    auto* buttonLayout = new QVBoxLayout(buttonColumn);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->setSpacing(4);
    // The buttons are added from top to bottom in the order of the calls; the stretch added after
    // the last one keeps them together at the top.
    auto makeButton = [buttonColumn, buttonLayout](const QString& text, const char* name) {
        auto* button = new QPushButton(text, buttonColumn);
        button->setObjectName(QLatin1String(name));
        buttonLayout->addWidget(button);
        return button;
    };
    addBtn = makeButton(tr("Add"), "addButton");
    editBtn = makeButton(tr("Edit"), "editButton");
    deleteBtn = makeButton(tr("Delete"), "deleteButton");
    buttonLayout->addStretch();

    serverListWidget = new QListWidget(this);
    serverListWidget->setObjectName(QStringLiteral("serverListWidget"));
    serverListWidget->setAlternatingRowColors(true);
    serverListWidget->setMinimumHeight(120);
    serverListWidget->setMaximumHeight(150);
    // With this policy a right click only emits customContextMenuRequested, which is connected to
    // showServerContextMenu below.
    serverListWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    // A view does not take ownership of its delegate, so the dialog is its parent. The pointer is
    // kept because applyTheme passes it the hover colour.
    m_listDelegate = new ServerListDelegate(this);
    serverListWidget->setItemDelegate(m_listDelegate);
    connect(serverListWidget, &QListWidget::customContextMenuRequested, this,
            &ConnectDialog::showServerContextMenu);
    // The button column takes the place of the row's label, which puts it to the left of the list.
    form->addRow(buttonColumn, serverListWidget);

    nickEdit = makeEdit("nickEdit", tr("Type your nickname"));
    form->addRow(tr("Nickname:"), nickEdit);
    realNameEdit = makeEdit("realNameEdit", tr("Type your real name (optional)"));
    form->addRow(tr("Real name:"), realNameEdit);
    channelsEdit = makeEdit("channelsEdit", QStringLiteral("#linux, #help"));
    form->addRow(tr("Join channels:"), channelsEdit);
    mainLayout->addLayout(form);

    sslCheck = new QCheckBox(tr("Use SSL"), this);
    sslCheck->setObjectName(QStringLiteral("sslCheck"));
    // Left-aligned at its own width, so that its focus ring hugs it.
    mainLayout->addWidget(sslCheck, 0, Qt::AlignLeft);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    auto* connectButton = new QPushButton(tr("Connect"), this);
    connectButton->setObjectName(QStringLiteral("connectButton"));
    // Return in a text field presses the default button, so it connects from any of the form's
    // fields.
    connectButton->setDefault(true);
    buttons->addWidget(cancelButton);
    buttons->addWidget(connectButton);
    mainLayout->addLayout(buttons);
}

// Collects the ids to show, loads their profiles, builds and sorts the rows, then selects the
// server used last. The profiles have to be loaded before a row is selected, since the selection
// handler fills the form from m_serverConfigs.
void ConnectDialog::loadSettings()
{
    // Both sets are needed below: the deleted ids filter the built-in servers, and the favourites
    // decide which rows get a marker.
    loadFavorites();
    loadDeletedDefaults();

    QStringList listedIds;
    {
        QSettings settings;
        for (const QString& entry : defaultServers()) {
            const auto id = addressToId(entry);
            // A deleted built-in server is left out altogether, so it gets neither a row nor a new
            // address key.
            if (!id || m_deletedDefaultIds.contains(*id))
                continue;
            listedIds << *id;
            seedAddress(settings, *id, entry);
        }
        for (const QString& id : settings.value(CustomListKey).toStringList()) {
            // Skips a custom id that repeats a built-in or an earlier custom one, so that each id
            // has one row. A deleted built-in is not among the listed ids and would be taken here.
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
            // Without a stored address the row text is derived from the id, so each listed id
            // still gets a readable row.
            if (address.isEmpty())
                address = idToAddress(id);
            serverListWidget->addItem(rowText(address));
        }
    }
    reorderServerList();

    QString lastServer;
    const QStringList history = readList(HistoryKey);
    if (!history.isEmpty()) {
        // The last entry is used only if it has the form host:port; otherwise the default server
        // is chosen further down.
        const QStringList parts = history.last().split(QLatin1Char(':'), Qt::KeepEmptyParts);
        if (parts.size() == 2) {
            lastServer = history.last();
            serverEdit->setText(parts.at(0));
            portEdit->setText(parts.at(1));
        }
    }

    if (!lastServer.isEmpty()) {
        // The comparison is by text, so the history entry must be spelled as the row is. Selecting
        // the row overwrites the host and port set above and fills the rest of the form.
        if (QListWidgetItem* row = findRowByAddress(lastServer)) {
            serverListWidget->setCurrentItem(row);
        } else {
            // A server used last but not listed, such as one typed by hand, gets a row again. Its
            // profile is loaded first, because selecting the row reads it. The id is certain to
            // exist, as the entry was found to have two parts. The sort has already run, so the
            // row stays at the end for now.
            loadListedConfig(*addressToId(lastServer));
            serverListWidget->addItem(lastServer);
            serverListWidget->setCurrentRow(serverListWidget->count() - 1);
            saveServerList();
        }
        return;
    }
    // Without a usable history the default server is selected, or the first row if the user has
    // deleted that one. With an empty list the form stays blank.
    if (QListWidgetItem* row = findRowByAddress(defaultServerAddress()))
        serverListWidget->setCurrentItem(row);
    else if (serverListWidget->count() > 0)
        serverListWidget->setCurrentRow(0);
}

// Copies the current row's profile into the form and ties the form to it through
// m_currentServerId. Other methods also call it directly after changing the profile behind the
// current row, since the list emits no signal when the row itself stays the same.
void ConnectDialog::onServerListSelectionChanged()
{
    QListWidgetItem* row = serverListWidget->currentItem();
    if (!row)
        return;
    const QString address = cleanAddress(row->text());
    const auto parts = splitAddress(address);
    // Text that does not split goes whole into the server field, with the usual port. The id stays
    // empty, so Connect will not write the form into a stored profile.
    if (!parts) {
        serverEdit->setText(address);
        portEdit->setText(QStringLiteral("6667"));
        m_currentServerId.clear();
        return;
    }
    serverEdit->setText(parts->first);
    portEdit->setText(QString::number(parts->second));
    // Set only after both fields, because their textChanged handlers clear this id. Set earlier,
    // it would be lost and Connect would not save the form to the selected profile.
    m_currentServerId = serverId(parts->first, parts->second);
    const auto stored = m_serverConfigs.constFind(m_currentServerId);
    if (stored != m_serverConfigs.constEnd()) {
        nickEdit->setText(stored->nickname);
        realNameEdit->setText(stored->realName);
        channelsEdit->setText(stored->autojoinChannels.join(QStringLiteral(", ")));
        sslCheck->setChecked(stored->useSsl);
    } else {
        // A row without a loaded profile empties these fields, so the values of the row selected
        // before do not carry over.
        nickEdit->clear();
        realNameEdit->clear();
        channelsEdit->clear();
        sslCheck->setChecked(false);
    }
}

// Takes all rows out, sorts them and puts them back, then selects the same server again. This
// works from the row texts, so the markers must be up to date before the call.
void ConnectDialog::reorderServerList()
{
    std::optional<QString> rememberedId;
    // Remembered by id before any row is taken, because removing the current row moves the
    // selection to another one.
    if (QListWidgetItem* current = serverListWidget->currentItem())
        rememberedId = addressToId(cleanAddress(current->text()));

    QList<QListWidgetItem*> items;
    // takeItem hands the item over to the caller, and addItem below gives it back to the list. An
    // item left out in between would leak.
    while (serverListWidget->count() > 0)
        items << serverListWidget->takeItem(0);

    // Favourites come first, and within each half the address decides without its marker and
    // regardless of case. A marked irc.rizon.net:6667 stands before an unmarked irc.dal.net:6667.
    // Rows that compare equal keep their order.
    std::stable_sort(items.begin(), items.end(), [this](QListWidgetItem* a, QListWidgetItem* b) {
        const bool favA = a->text().startsWith(FavMarker);
        const bool favB = b->text().startsWith(FavMarker);
        if (favA != favB)
            return favA;
        return QString::compare(cleanAddress(a->text()), cleanAddress(b->text()),
                                Qt::CaseInsensitive) < 0;
    });
    for (QListWidgetItem* item : items)
        serverListWidget->addItem(item);

    // Nothing was selected before, so nothing may be selected afterwards either, even if the list
    // chose a row while it was refilled.
    if (!rememberedId) {
        serverListWidget->setCurrentItem(nullptr);
        return;
    }
    QListWidgetItem* row = findRowById(*rememberedId);
    // setCurrentItem emits no signal for the row that is already current, so the form is refreshed
    // by a direct call in that case.
    if (row == serverListWidget->currentItem())
        onServerListSelectionChanged();
    else
        serverListWidget->setCurrentItem(row);
}

void ConnectDialog::updateServerDisplayName(const QString& id)
{
    // The old marker is stripped before rowText decides on a new one, so repeated calls do not add
    // up markers.
    if (QListWidgetItem* row = findRowById(id))
        row->setText(rowText(cleanAddress(row->text())));
}

// Reads the profile from the store, not from m_serverConfigs, and so also asks the keyring. An
// empty channel list leaves the field as it is.
void ConnectDialog::updateChannelsFromCurrentServer()
{
    QListWidgetItem* row = serverListWidget->currentItem();
    if (!row)
        return;
    const auto id = addressToId(cleanAddress(row->text()));
    if (!id)
        return;
    const QStringList channels = loadServerConfig(*id).autojoinChannels;
    if (!channels.isEmpty())
        channelsEdit->setText(channels.join(QStringLiteral(", ")));
}

// Undoes rowText. A row's text must pass through here before it is compared or turned into an id,
// or the marker becomes part of the host.
QString ConnectDialog::cleanAddress(const QString& text) const
{
    return text.startsWith(FavMarker) ? text.mid(FavMarker.size()) : text;
}

// An address without an id cannot be a favourite and is returned as it is.
QString ConnectDialog::rowText(const QString& address) const
{
    const auto id = addressToId(address);
    return id && m_favoriteServers.contains(*id) ? FavMarker + address : address;
}

// Compares the exact text, case included, so irc.oftc.net:06667 does not find the row
// irc.oftc.net:6667; findRowById would. Returns null when no row matches.
QListWidgetItem* ConnectDialog::findRowByAddress(const QString& address) const
{
    for (int row = 0; row < serverListWidget->count(); ++row)
        if (cleanAddress(serverListWidget->item(row)->text()) == address)
            return serverListWidget->item(row);
    return nullptr;
}

QListWidgetItem* ConnectDialog::findRowById(const QString& id) const
{
    // A row without an id gives an empty optional, which equals no string, so such rows are passed
    // over. The first match wins.
    for (int row = 0; row < serverListWidget->count(); ++row)
        if (addressToId(cleanAddress(serverListWidget->item(row)->text())) == id)
            return serverListWidget->item(row);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Editing the list

void ConnectDialog::showServerContextMenu(const QPoint& pos)
{
    QListWidgetItem* row = serverListWidget->itemAt(pos);
    // A click below the last row hits no item and opens no menu.
    if (!row)
        return;
    // editServer and deleteServer work on the current row, so the clicked row has to become
    // current before either is called.
    serverListWidget->setCurrentItem(row);
    const auto id = addressToId(cleanAddress(row->text()));

    QMenu menu(this);
    QAction* editAction = menu.addAction(tr("Edit"));
    QAction* deleteAction = menu.addAction(tr("Delete"));
    menu.addSeparator();
    const bool isFavorite = id && m_favoriteServers.contains(*id);
    QAction* favoriteAction =
        menu.addAction(isFavorite ? tr("Remove from Favorites") : tr("Add to Favorites"));

    // exec returns null when the menu is dismissed, which matches none of the actions. The
    // position is relative to the viewport of the list and is mapped from there.
    QAction* chosen = menu.exec(serverListWidget->viewport()->mapToGlobal(pos));
    if (chosen == editAction)
        editServer();
    else if (chosen == deleteAction)
        deleteServer();
    else if (chosen == favoriteAction && id)
        toggleFavorite(*id);
}

void ConnectDialog::toggleFavorite(const QString& id)
{
    // remove returns whether the id was in the set, so one call tests and clears the mark; only an
    // id that was absent is inserted.
    if (!m_favoriteServers.remove(id))
        m_favoriteServers.insert(id);
    saveFavorites();
    // The marker is rewritten before the sort, because reorderServerList recognises favourites by
    // the row text.
    updateServerDisplayName(id);
    reorderServerList();
}

void ConnectDialog::addServer()
{
    // The address ":6667" has an empty host, so the editor opens with only the port filled in.
    ServerEditDialog editor(tr("Add IRC Server"), QStringLiteral(":6667"), ServerConfig(),
                            m_currentTheme, this);
    if (editor.exec() != QDialog::Accepted)
        return;
    const ServerConfig profile = editor.getConfig();
    const QString address = editor.fullAddress();

    const auto id = addressToId(address);
    // A host field that itself contains a colon makes more than two parts. Nothing has been
    // changed up to this point, so returning is enough.
    if (!id) {
        QMessageBox::warning(this, tr("Invalid format"), tr("Please use the format host:port"));
        return;
    }
    // An address already listed is selected instead of added. Its profile stays as stored, and
    // what was typed in the editor is dropped.
    if (QListWidgetItem* existing = findRowByAddress(address)) {
        QMessageBox::information(this, tr("Add Server"), tr("This server already exists in the list."));
        serverListWidget->setCurrentItem(existing);
        return;
    }
    // Adding a deleted built-in server brings it back. It must leave the deleted set, because
    // saveServerList keeps built-in ids out of the custom list and loadSettings would otherwise
    // skip it at the next start.
    if (isDefaultServer(*id) && m_deletedDefaultIds.remove(*id))
        saveDeletedDefaults();

    serverListWidget->addItem(address);
    // The new row is made current first, since the sort below restores whichever server was
    // selected when it began.
    serverListWidget->setCurrentRow(serverListWidget->count() - 1);
    // A new server without a password has nothing in the keyring to clear.
    storeServerConfig(*id, profile,
                      profile.password.isEmpty() ? PasswordWrite::Keep : PasswordWrite::Replace,
                      passwordOrigin(*id));
    saveServerList();
    reorderServerList();
    onServerListSelectionChanged();
}

// Changes the current row's profile and, if the address changed, moves it to the new address. Up
// to the last early return no profile is changed, except that a password may be read again. After
// that the old profile is dropped, the new one stored and, last, the old keyring entry removed.
void ConnectDialog::editServer()
{
    QListWidgetItem* row = serverListWidget->currentItem();
    if (!row) {
        QMessageBox::information(this, tr("Edit"), tr("No server selected."));
        return;
    }
    const QString oldAddress = cleanAddress(row->text());
    const auto oldId = addressToId(oldAddress);
    if (!oldId)
        return;
    // Goes before the origin and the profile are read, as it may change both. With the keyring
    // available again, the editor shows the real password.
    rereadUnreadablePassword(*oldId);
    const PasswordOrigin oldOrigin = passwordOrigin(*oldId);
    // This has to be a copy: a move erases the map entry below, while useSsl is still taken from
    // here.
    const ServerConfig oldProfile = m_serverConfigs.value(*oldId, ServerConfig());

    ServerEditDialog editor(tr("Edit ") + oldAddress, oldAddress, oldProfile, m_currentTheme, this);
    editor.setPasswordUnreadable(oldOrigin == PasswordOrigin::Unreadable);
    if (editor.exec() != QDialog::Accepted)
        return;
    ServerConfig profile = editor.getConfig();
    const QString address = editor.fullAddress();

    auto id = addressToId(address);
    if (!id) {
        QMessageBox::warning(this, tr("Invalid format"), tr("Please use the format host:port"));
        return;
    }
    // Compares the text, while the id check below compares what the keys are made of. Going from
    // irc.oftc.net:06667 to irc.oftc.net:6667 is a move with the same id, so the password entry
    // stays in place.
    const bool moved = address != oldAddress;
    if (moved) {
        if (QListWidgetItem* existing = findRowByAddress(address)) {
            QMessageBox::information(this, tr("Add Server"),
                                     tr("This server already exists in the list."));
            serverListWidget->setCurrentItem(existing);
            return;
        }
    }
    // The editor has no field for TLS and leaves the flag false, so the earlier choice is carried
    // over here.
    profile.useSsl = oldProfile.useSsl;

    // The password goes with the profile to a new id; the old entry is
    // removed only once the new one holds what it held.
    const bool idChanged = moved && *id != *oldId;
    const bool edited = editor.passwordEdited();
    // Starts from the rule for an untouched password; an edit always writes. A new id also needs a
    // write when the password came from the keyring, because entries are filed by id.
    PasswordWrite passwordWrite = untouchedPasswordWrite(*oldId);
    if (edited || (idChanged && oldOrigin == PasswordOrigin::Keyring))
        passwordWrite = PasswordWrite::Replace;
    // Moving irc.oftc.net:6667 to port 7000 with a Keyring password writes it under
    // irc.oftc.net_7000 and then removes irc.oftc.net_6667. An Unreadable password that was not
    // edited is not written, so its old entry is left alone.
    const bool oldEntryMoves =
        idChanged && (oldOrigin == PasswordOrigin::Keyring || (oldOrigin == PasswordOrigin::Unreadable && edited));

    if (moved) {
        // false leaves the keyring entry for later, after the new one is written. The call also
        // drops the favourite mark, so a moved server starts as an ordinary one.
        removeServerConfig(*oldId, false);
        // A built-in server that moved away is recorded as deleted, or loadSettings would list its
        // old address again beside the new one.
        if (isDefaultServer(*oldId)) {
            m_deletedDefaultIds.insert(*oldId);
            saveDeletedDefaults();
        }
        row->setText(address);
        if (isDefaultServer(*id) && m_deletedDefaultIds.remove(*id))
            saveDeletedDefaults();
    } else {
        // The address is the same, so the profile is stored under the id it already had.
        id = oldId;
    }
    // The last argument matters only for Keep. Under a new id nothing was written, so None is
    // recorded; otherwise what was known before still holds.
    const bool stored = storeServerConfig(*id, profile, passwordWrite,
                                          idChanged ? PasswordOrigin::None : oldOrigin);
    // If the write failed, the old entry may be the only copy in the keyring and is left there.
    if (stored && oldEntryMoves)
        removeKeyringEntry(*oldId, this);
    // Runs after the row has its new text, from which the custom list is built.
    saveServerList();
    updateServerDisplayName(*id);
    updateChannelsFromCurrentServer();
    // The row stayed current throughout, so the list sends no signal for the new profile and the
    // form is filled by hand.
    onServerListSelectionChanged();
}

// Asks first, then removes the stored profile, the password and the row. For a built-in server the
// id is also noted as deleted; a custom one is forgotten together with its favourite mark.
void ConnectDialog::deleteServer()
{
    QListWidgetItem* row = serverListWidget->currentItem();
    if (!row) {
        QMessageBox::information(this, tr("Delete"), tr("No server selected."));
        return;
    }
    const QString address = cleanAddress(row->text());

    QMessageBox box(QMessageBox::Critical, tr("Delete Server"),
                    tr("Are you sure you want to delete server: %1").arg(address),
                    QMessageBox::Yes | QMessageBox::No, this);
    // Return answers No, so a hasty key press does not delete anything.
    box.setDefaultButton(QMessageBox::No);
    // DeleteBoxSheet selects the two buttons by these names.
    if (QAbstractButton* yes = box.button(QMessageBox::Yes))
        yes->setObjectName(QStringLiteral("yesButton"));
    if (QAbstractButton* no = box.button(QMessageBox::No))
        no->setObjectName(QStringLiteral("noButton"));
    styleDeleteBox(box);
    if (box.exec() != QMessageBox::Yes)
        return;

    if (const auto id = addressToId(address)) {
        if (isDefaultServer(*id)) {
            // A deleted built-in keeps its favourite mark and its in-memory
            // profile; only its stored group goes.
            m_deletedDefaultIds.insert(*id);
            // Saved before the group goes, as this note is what keeps the built-in server from
            // being listed again at the next start.
            saveDeletedDefaults();
            QSettings().remove(ServersGroup + *id);
            removePasswordEntry(*id);
        } else {
            removeServerConfig(*id);
        }
    }
    // takeItem gives up ownership, hence the delete. The row has to be gone before saveServerList,
    // which would otherwise write the address key of the removed profile again and keep a custom
    // id in the list.
    delete serverListWidget->takeItem(serverListWidget->row(row));
    saveServerList();
    saveFavorites();
}

void ConnectDialog::styleDeleteBox(QMessageBox& box) const
{
    const bool dark = m_currentTheme == QLatin1String("dark");
    // The four arguments fill %1 to %4 in one call: background, text, hover of No and accent.
    // Every theme but dark, glass included, takes the light values.
    box.setStyleSheet(QString::fromLatin1(DeleteBoxSheet)
                          .arg(dark ? QStringLiteral("#2E2E2E") : QStringLiteral("#FFFFFF"),
                               dark ? QStringLiteral("#DDDDDD") : QStringLiteral("#333333"),
                               dark ? QStringLiteral("#5F1E1E") : QStringLiteral("#FFE5E5"),
                               ThemeManager::AccentColor));
}

// ---------------------------------------------------------------------------
// Connect and the result

QString ConnectDialog::server() const
{
    return serverEdit->text().trimmed();
}

int ConnectDialog::port() const
{
    // Text that is not a number gives 0, which onConnectClicked rejects together with negative and
    // too large ports.
    return portEdit->text().toInt(nullptr, 10);
}

// m_activeConfig gets its values only when Connect succeeds. Until then its nickname is empty and
// the form's text is returned; afterwards the nickname that was accepted is.
QString ConnectDialog::nickname() const
{
    return m_activeConfig.nickname.isEmpty() ? nickEdit->text().trimmed() : m_activeConfig.nickname;
}

ServerConfig ConnectDialog::activeServerConfig() const
{
    return m_activeConfig;
}

void ConnectDialog::setCurrentTheme(const QString& theme)
{
    // Remembered as well as applied, because editors and delete boxes opened later take their
    // theme from it.
    m_currentTheme = theme;
    applyTheme();
}

void ConnectDialog::showConnectError(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    // The object name makes the selectors of ErrorButtonSheet match; the sheet is set on the
    // button itself, not on the box.
    if (QAbstractButton* ok = box.button(QMessageBox::Ok)) {
        ok->setObjectName(QStringLiteral("connectButton"));
        ok->setStyleSheet(QString::fromLatin1(ErrorButtonSheet).arg(ThemeManager::AccentColor));
    }
    box.exec();
}

// Checks the input, works out the profile to use, and only then stores anything. A failed check
// shows its message and leaves the dialog open with history and profiles unchanged.
void ConnectDialog::onConnectClicked()
{
    if (server().isEmpty() || nickname().isEmpty()) {
        showConnectError(tr("Error"), tr("Server and nickname are required!"));
        return;
    }
    if (port() <= 0 || port() > 65535) {
        showConnectError(tr("Error"), tr("Port must be between 1 and 65535"));
        return;
    }

    const QString id = serverId(serverEdit->text().trimmed(), portEdit->text().toInt(nullptr, 10));
    // True only while host and port are as the selected row set them. Editing either field clears
    // m_currentServerId, even if the old text is typed again.
    const bool tied = !m_currentServerId.isEmpty() && m_currentServerId == id;
    // A tied form is an edit of its profile, so its fields win. Suppose the selected row stores
    // nickname guest1 and the form says guest2: guest2 is used and saved.
    const ServerConfig tiedProfile = tied ? formProfile(m_currentServerId) : ServerConfig();
    // Without a tie the address may still belong to a listed server, whose stored values then win.
    // If that one stores guest1, it is used even though the form says guest2, and its profile is
    // not changed.
    const ServerConfig result = withFormGapsFilled(tied ? tiedProfile : m_serverConfigs.value(id, ServerConfig()));
    // Checked on what would be sent, before anything is stored.
    const QString nickProblem = nicknamesProblem(result.nickname, result.altNickname);
    if (!nickProblem.isEmpty()) {
        showConnectError(tr("Invalid nickname"), nickProblem);
        return;
    }

    saveSettings();
    // What is stored is the form's profile, not the result with its gaps filled. A password not
    // touched here is written only when it is still in clear text.
    if (tied)
        storeServerConfig(m_currentServerId, tiedProfile, untouchedPasswordWrite(m_currentServerId),
                          passwordOrigin(m_currentServerId));
    // Set before accept, so that the caller finds the result in activeServerConfig as soon as the
    // dialog has closed.
    m_activeConfig = result;
    accept();
}

// The selected row's profile with the form's nickname, real name, channels
// and TLS choice; the rest stays as stored. Empty fields replace stored values.
ServerConfig ConnectDialog::formProfile(const QString& id) const
{
    ServerConfig profile;
    profile.nickname = nickEdit->text().trimmed();
    profile.realName = realNameEdit->text().trimmed();
    profile.autojoinChannels = parseChannelList(channelsEdit->text().trimmed());
    profile.useSsl = sslCheck->isChecked();
    // The form has no fields for these four values, so they come from the dialog's copy. Left out,
    // they would be overwritten with defaults when the profile is saved.
    const auto stored = m_serverConfigs.constFind(id);
    if (stored != m_serverConfigs.constEnd()) {
        profile.altNickname = stored->altNickname;
        profile.authMethod = stored->authMethod;
        profile.password = stored->password;
        profile.encoding = stored->encoding;
    }
    return profile;
}

// The stored profile's own values win; the form fills only what is empty.
ServerConfig ConnectDialog::withFormGapsFilled(ServerConfig result) const
{
    // result is the method's own copy, so filling it does not touch m_serverConfigs.
    if (result.nickname.isEmpty())
        result.nickname = nickEdit->text().trimmed();
    if (result.realName.isEmpty())
        result.realName = realNameEdit->text().trimmed();
    if (result.autojoinChannels.isEmpty())
        result.autojoinChannels = parseChannelList(channelsEdit->text().trimmed());
    if (result.encoding.isEmpty())
        result.encoding = ServerConfig::DefaultEncoding;
    if (result.authMethod.isEmpty())
        result.authMethod = ServerConfig::DefaultAuthMethod;
    // A stored true stays true, and the check box can only add TLS. For a tied profile both
    // already agree, as formProfile took the flag from the same box.
    if (!result.useSsl)
        result.useSsl = sslCheck->isChecked();
    return result;
}

void ConnectDialog::applyTheme()
{
    // Only the glass theme gets a translucent window. It must not fill its background then, and
    // both settings are switched back for the others.
    const bool glass = m_currentTheme == QLatin1String("glass");
    setAttribute(Qt::WA_TranslucentBackground, glass);
    setAutoFillBackground(!glass);

    const DialogColours colours = dialogColours(m_currentTheme);
    setStyleSheet(dialogSheet(colours, ThemeManager::palette(m_currentTheme)));
    // A palette has no role for a hover colour, so the delegate, which paints the rows itself, is
    // given it separately.
    m_listDelegate->setHoverColor(QColor(colours.listHover));
}

// ---------------------------------------------------------------------------
// Server list painting

ServerListDelegate::ServerListDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void ServerListDelegate::setHoverColor(const QColor& color)
{
    m_hoverColor = color;
}

// Draws the whole row without calling the base class, because a favourite needs two colours in one
// line of text. What is drawn comes from the palette, the hover colour and the row text.
void ServerListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    // The view uses one painter for many rows, so the font and pen changed here are put back by
    // restore at the end.
    painter->save();
    const QPalette::ColorGroup group =
        option.state.testFlag(QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    QColor text = option.palette.color(group, QPalette::Text);
    QColor background = option.palette.color(group, QPalette::Base);
    // The order sets the priority: a selected row keeps its selection colour under the mouse, and
    // hovering hides the alternating shade. Only selection changes the text colour as well.
    if (option.state.testFlag(QStyle::State_Selected)) {
        text = option.palette.color(group, QPalette::HighlightedText);
        background = option.palette.color(group, QPalette::Highlight);
    } else if (option.state.testFlag(QStyle::State_MouseOver)) {
        background = m_hoverColor.isValid() ? m_hoverColor : option.palette.color(group, QPalette::AlternateBase);
    } else if (option.features.testFlag(QStyleOptionViewItem::Alternate)) {
        background = option.palette.color(group, QPalette::AlternateBase);
    }
    painter->fillRect(option.rect, background);

    const QString label = index.data(Qt::DisplayRole).toString();
    QRect textRect = option.rect.adjusted(4, 0, -4, 0);
    painter->setFont(option.font);
    if (label.startsWith(FavMarker)) {
        const QString star = label.left(FavMarker.size());
        // Measured with the same font the painter uses, so that the address starts right where the
        // star ends. With the 4 pixel margin and a marker 20 pixels wide, the address begins 24
        // pixels from the row's left edge.
        const int starWidth = QFontMetrics(option.font).horizontalAdvance(star);
        painter->setPen(QColor(QStringLiteral("#FFD700")));
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, star);
        textRect.setLeft(textRect.left() + starWidth);
        painter->setPen(text);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, label.mid(FavMarker.size()));
    } else {
        painter->setPen(text);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, label);
    }
    painter->restore();
}

// ---------------------------------------------------------------------------
// Server editor

QStringList ServerEditDialog::authMethods()
{
    // The order matters: the constructor falls back to index 2, which is DefaultAuthMethod. An
    // entry inserted before it would shift that.
    return {QStringLiteral("None"),
            QStringLiteral("Server Password (PASS)"),
            ServerConfig::DefaultAuthMethod,
            QStringLiteral("NickServ (/msg NickServ IDENTIFY)"),
            QStringLiteral("SASL PLAIN"),
            QStringLiteral("SASL EXTERNAL")};
}

QStringList ServerEditDialog::encodings()
{
    // The default comes first, as the constructor falls back to index 0.
    return {ServerConfig::DefaultEncoding,
            QStringLiteral("ISO-8859-1 (Latin-1)"),
            QStringLiteral("ISO-8859-2 (Central European)"),
            QStringLiteral("ISO-8859-5 (Cyrillic)"),
            QStringLiteral("ISO-8859-7 (Greek)"),
            QStringLiteral("ISO-8859-15 (Latin-9)"),
            QStringLiteral("Windows-1251 (Cyrillic)"),
            QStringLiteral("Windows-1252 (Western)"),
            QStringLiteral("KOI8-R"),
            QStringLiteral("KOI8-U"),
            QStringLiteral("GBK (Chinese)"),
            QStringLiteral("Shift-JIS (Japanese)"),
            QStringLiteral("EUC-KR (Korean)")};
}

namespace {

// Selects `wanted` (or `fallbackText` when it is empty) by exact match, else the given index.
void selectExact(QComboBox* combo, const QString& wanted, const QString& fallbackText, int fallbackIndex)
{
    // findText gives -1 when nothing matches. A stored value missing from the list then shows the
    // fallback entry, and since getConfig reads the box, saving replaces the stored value with it.
    const int found = combo->findText(wanted.isEmpty() ? fallbackText : wanted,
                                      Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(found >= 0 ? found : fallbackIndex);
}

// %1 is the border, %2 the background, %3 the text, %4 the accent and %5 the path of the arrow
// picture. As with the fields, 1 + 8 pixels become 2 + 7 with focus, so the box keeps its size.
const char* ComboSheet =
    "QComboBox { border: 1px solid %1; border-radius: 6px; padding: 8px 12px; font-size: 14px; "
    "background: %2; color: %3; }"
    "QComboBox:focus { border: 2px solid %4; padding: 7px 11px; }"
    "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 30px; "
    "border-left: 1px solid %1; border-top-right-radius: 6px; border-bottom-right-radius: 6px; "
    "background: transparent; }"
    "QComboBox::down-arrow { image: url(%5); width: 12px; height: 12px; background: transparent; }"
    "QComboBox QAbstractItemView { background: %2; color: %3; selection-background-color: %4; "
    "selection-color: white; border: 1px solid %1; outline: none; }"
    "QComboBox QAbstractItemView::item { padding: 6px 12px; }"
    "QComboBox QAbstractItemView::item:hover { background: %4; color: white; }"
    "QComboBox QAbstractItemView::item:selected { background: %4; color: white; }";

} // namespace

// Outside any namespace, as the resource macro needs.
static void initProfileResources()
{
    // Registers the embedded files by hand, which is needed when they are linked from a static
    // library. The argument has to match the name of the resource collection.
    Q_INIT_RESOURCE(profiles);
}

ServerEditDialog::ServerEditDialog(const QString& title, const QString& serverAddress,
                                   const ServerConfig& config, const QString& theme, QWidget* parent)
    : QDialog(parent)
    , m_theme(theme)
{
    // Comes before the style sheets are set, because the arrow pictures are looked up under the
    // resource path.
    initProfileResources();
    setWindowTitle(title);
    setMinimumWidth(480);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft);
    form->setSpacing(8);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);

    // An address that does not split goes whole into the host field, with port 6667. The same
    // split turns ":6667" into an empty host for a new server.
    QString host = serverAddress;
    int port = 6667;
    if (const auto parts = splitAddress(serverAddress)) {
        host = parts->first;
        port = parts->second;
    }

    auto makeEdit = [this](const char* name, const QString& text, const QString& placeholder) {
        auto* edit = new QLineEdit(text, this);
        edit->setObjectName(QLatin1String(name));
        edit->setPlaceholderText(placeholder);
        return edit;
    };
    auto makeCombo = [this](const char* name, const QStringList& items) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(QLatin1String(name));
        combo->addItems(items);
        combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return combo;
    };

    addressEdit = makeEdit("addressEdit", host, QStringLiteral("irc.example.net"));
    portEdit = makeEdit("portEdit", QString::number(port), QStringLiteral("6667"));
    portEdit->setFixedWidth(80);
    portEdit->setValidator(new QIntValidator(1, 65535, portEdit));
    nickEdit = makeEdit("nickEdit", config.nickname, tr("Type your nickname"));
    altNickEdit = makeEdit("altNickEdit", config.altNickname, tr("Alternative nickname if main is taken"));
    realNameEdit = makeEdit("realNameEdit", config.realName, tr("Type your real name (optional)"));
    authCombo = makeCombo("authCombo", authMethods());
    // Text passed to the constructor of a line edit does not mark it as modified, so
    // passwordEdited stays false until the user types.
    passwordEdit = makeEdit("passwordEdit", config.password, QString());
    passwordEdit->setEchoMode(QLineEdit::Password);
    // Sets the ordinary placeholder; editServer calls this again once it knows whether the keyring
    // could be read.
    setPasswordUnreadable(false);
    autojoinEdit = makeEdit("autojoinEdit", config.autojoinChannels.join(QStringLiteral(", ")),
                            QStringLiteral("#help, #linux"));
    encodingCombo = makeCombo("encodingCombo", encodings());

    form->addRow(tr("IRC server:"), addressEdit);
    form->addRow(tr("Port:"), portEdit);
    form->addRow(tr("Nickname:"), nickEdit);
    form->addRow(tr("Second Name:"), altNickEdit);
    form->addRow(tr("Real Name:"), realNameEdit);
    form->addRow(tr("Auth Method:"), authCombo);
    form->addRow(tr("Password:"), passwordEdit);
    form->addRow(tr("Auto join channels:"), autojoinEdit);
    form->addRow(tr("Encoding:"), encodingCombo);

    // An empty stored method selects the default by name, and an unknown one selects index 2,
    // which is the same entry.
    selectExact(authCombo, config.authMethod, ServerConfig::DefaultAuthMethod, 2);
    selectExact(encodingCombo, config.encoding, ServerConfig::DefaultEncoding, 0);

    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    if (QPushButton* save = buttons->button(QDialogButtonBox::Save))
        save->setObjectName(QStringLiteral("connectButton"));
    if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel))
        cancel->setObjectName(QStringLiteral("cancelButton"));
    // accept is virtual, so naming QDialog::accept still runs the override below with its nickname
    // check.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    applyTheme();
    // The two boxes get a sheet of their own, as the arrow picture depends on the theme.
    applyComboBoxStyles();
}

// Refuses to close while a nickname is unusable, so the user can correct it with the other entries
// intact. Empty nicknames pass. The texts are trimmed as in getConfig, so what is checked is what
// is returned.
void ServerEditDialog::accept()
{
    const QString problem = nicknamesProblem(nickEdit->text().trimmed(), altNickEdit->text().trimmed());
    if (!problem.isEmpty()) {
        QMessageBox::warning(this, tr("Invalid nickname"), problem);
        return;
    }
    QDialog::accept();
}

void ServerEditDialog::setPasswordUnreadable(bool unreadable)
{
    // Only the hint changes, and it shows only while the field is empty. It tells a password that
    // could not be read apart from one that was not set.
    passwordEdit->setPlaceholderText(unreadable ? tr("Password could not be read from the keyring")
                                                : tr("Password for auth on server"));
}

bool ServerEditDialog::passwordEdited() const
{
    // True once the user has changed the field, even if the old text was typed again. An emptied
    // field also counts, which is how editServer learns that the stored password is to be removed.
    return passwordEdit->isModified();
}

ServerConfig ServerEditDialog::getConfig() const
{
    ServerConfig cfg;
    cfg.nickname = nickEdit->text().trimmed();
    cfg.altNickname = altNickEdit->text().trimmed();
    cfg.realName = realNameEdit->text().trimmed();
    cfg.authMethod = authCombo->currentText();
    cfg.encoding = encodingCombo->currentText();
    // Taken as typed, unlike the names, since spaces may be part of a password.
    cfg.password = passwordEdit->text();
    cfg.autojoinChannels = ConnectDialog::parseChannelList(autojoinEdit->text());
    // useSsl keeps its default of false because there is no field for it; editServer puts the
    // earlier value back.
    return cfg;
}

// The port passes through a number, so "06667" comes out as 6667 and an empty field as 0. A colon
// in the host field is kept, and addressToId then refuses the address.
QString ServerEditDialog::fullAddress() const
{
    return addressEdit->text().trimmed() + QLatin1Char(':')
           + QString::number(portEdit->text().toInt(nullptr, 10));
}

void ServerEditDialog::applyTheme()
{
    const bool glass = m_theme == QLatin1String("glass");
    setAttribute(Qt::WA_TranslucentBackground, glass);
    setAutoFillBackground(!glass);
    setStyleSheet(ThemeManager::dialogStyleSheet(m_theme));
}

void ServerEditDialog::applyComboBoxStyles()
{
    const ThemeManager::Palette colours = ThemeManager::palette(m_theme);
    // The arrow is drawn in the theme's text colour (#DDDDDD dark, #333333 light).
    const QString arrow = m_theme == QLatin1String("dark") ? QStringLiteral(":/icons/arrow-down-dark.svg")
                                                          : QStringLiteral(":/icons/arrow-down-light.svg");
    // One call with five arguments fills all placeholders, and each colour may stand in several
    // places: the accent, %4, is used for the focus border and for selected and hovered entries.
    const QString sheet = QString::fromLatin1(ComboSheet)
                              .arg(colours.inputBorder, colours.inputBg, colours.textColor,
                                   colours.accent, arrow);
    authCombo->setStyleSheet(sheet);
    encodingCombo->setStyleSheet(sheet);
}
