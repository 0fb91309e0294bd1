#pragma once

#include "PasswordStore.h"
#include "ServerConfig.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMessageBox;
class QPushButton;
class ServerListDelegate;

// The window in which the user picks or types the server to connect to. It
// also owns the server profile store: the per-server settings groups, the
// list keys and the connection history, with passwords in the keyring.
class ConnectDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConnectDialog(QWidget* parent);
    ~ConnectDialog() override = default;

    QString server() const;
    int port() const;
    QString nickname() const;
    ServerConfig activeServerConfig() const;
    void setCurrentTheme(const QString& theme);

    // Where a loaded profile's password came from. A password that could not
    // be read, or is not read yet (Unread: not asked for, or the keyring has
    // not answered), is unknown, not empty: writing it back would lose the
    // real one.
    enum class PasswordOrigin { Keyring, ClearText, None, Unreadable, Unread };
    // What a profile write does with the keyring entry: Replace stores the
    // profile's password there (removing the entry for an empty one), Keep
    // leaves the entry and any clear-text value as they are.
    enum class PasswordWrite { Replace, Keep };

    // Profile store, usable without a dialog (the main window writes the
    // current server's profile by the same rule).
    static QStringList defaultServers();
    static QString defaultServerAddress();
    static QString serverId(const QString& host, int port);
    static std::optional<QString> addressToId(const QString& address);
    static QString idToAddress(const QString& id);
    static bool isDefaultServer(const QString& id);
    // The group "servers/<id>" alone; its password is a clear-text value an
    // older version left there, if any: the keyring's is read by loadPassword.
    static ServerConfig loadServerConfig(const QString& id);
    // password is "", origin None when there is none. status tells why a
    // password could not be read (origin Unreadable).
    using PasswordLoaded =
        std::function<void(const QString& password, PasswordOrigin origin, PasswordStore::Status status)>;
    // Asks the keyring and returns at once; done runs with the answer,
    // unless context is gone by then.
    static void loadPassword(const QString& id, const QObject* context, PasswordLoaded done);
    // Writes the group "servers/<id>" at once and, unless told to keep it,
    // the id's keyring entry when the keyring answers. done(false) follows
    // when the keyring did not take a password or did not remove the entry
    // of an empty one; then a warning box (parent warnParent) tells the user.
    using Stored = std::function<void(bool stored)>;
    static void saveServerConfig(const QString& id, const ServerConfig& cfg,
                                 QWidget* warnParent = nullptr,
                                 PasswordWrite password = PasswordWrite::Replace, Stored done = {});
    // Splits at runs of commas and blanks and puts '#' in front where missing.
    static QStringList parseChannelList(const QString& text);
    // The channel name with '#' in front, added unless it is there.
    static QString withChannelHash(const QString& name);

private slots:
    void onConnectClicked();
    void loadSettings();
    void saveSettings();
    void onServerListSelectionChanged();
    void addServer();
    void editServer();
    void deleteServer();
    void showServerContextMenu(const QPoint& pos);

private:
    void buildWindow();
    void applyTheme();
    void showConnectError(const QString& title, const QString& text);
    ServerConfig formProfile(const QString& id) const;
    ServerConfig withFormGapsFilled(ServerConfig result) const;
    void styleDeleteBox(QMessageBox& box) const;

    void loadDeletedDefaults();
    void saveDeletedDefaults();
    void removeServerConfig(const QString& id, bool removePassword = true);
    void removePasswordEntry(const QString& id);
    void storeServerConfig(const QString& id, const ServerConfig& cfg, PasswordWrite password,
                           PasswordOrigin originIfKept, Stored done = {});
    PasswordOrigin passwordOrigin(const QString& id) const;
    PasswordWrite untouchedPasswordWrite(const QString& id) const;
    void loadListedConfig(const QString& id);
    // Runs then once the id's password is known or the keyring has answered
    // that it cannot tell; asks the keyring (again) unless an answer is on
    // its way.
    void whenPasswordKnown(const QString& id, std::function<void()> then);
    bool passwordKnown(const QString& id) const;
    void movePasswordLater(const QString& fromId, const QString& toId);
    void setWaitingForKeyring(bool waiting);
    void loadFavorites();
    void saveFavorites();
    void saveServerList();

    void reorderServerList();
    void updateServerDisplayName(const QString& id);
    void updateChannelsFromCurrentServer();
    QString cleanAddress(const QString& text) const;
    QString rowText(const QString& address) const;
    QListWidgetItem* findRowByAddress(const QString& address) const;
    QListWidgetItem* findRowById(const QString& id) const;
    void toggleFavorite(const QString& id);

    QSet<QString> m_favoriteServers;
    QSet<QString> m_deletedDefaultIds;
    QLineEdit* serverEdit = nullptr;
    QLineEdit* portEdit = nullptr;
    QLineEdit* nickEdit = nullptr;
    QLineEdit* realNameEdit = nullptr;
    QLineEdit* channelsEdit = nullptr;
    QCheckBox* sslCheck = nullptr;
    QListWidget* serverListWidget = nullptr;
    QPushButton* addBtn = nullptr;
    QPushButton* editBtn = nullptr;
    QPushButton* deleteBtn = nullptr;
    ServerListDelegate* m_listDelegate = nullptr;
    QString m_currentTheme;
    QMap<QString, ServerConfig> m_serverConfigs;
    QMap<QString, PasswordOrigin> m_passwordOrigins; // beside m_serverConfigs
    QMap<QString, PasswordStore::Status> m_passwordTrouble; // why an Unreadable one is
    QMap<QString, QList<std::function<void()>>> m_passwordWaiters; // reads under way
    QHash<QString, int> m_passwordVersions; // counts the keyring writes and removals asked for
    bool m_connectAfterKeyring = false; // Connect waited for the keyring once already
    ServerConfig m_activeConfig;
    QString m_currentServerId;
};
