#pragma once

#include "ServerConfig.h"

#include <QDialog>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMessageBox;
class QPushButton;

// Put in front of a favourite server's row text; the list delegate paints it gold.
inline const QString FavMarker = QStringLiteral("\u2605 ");

// Paints the server list rows: a favourite's star in gold, the address in the
// row's text colour.
class ServerListDelegate : public QStyledItemDelegate
{
public:
    explicit ServerListDelegate(QObject* parent);
    ~ServerListDelegate() override = default;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// Modal form for creating or changing one server profile. Stores nothing.
class ServerEditDialog : public QDialog
{
    Q_OBJECT

public:
    ServerEditDialog(const QString& title, const QString& serverAddress,
                     const ServerConfig& config, const QString& theme, QWidget* parent);
    ~ServerEditDialog() override = default;

    ServerConfig getConfig() const;
    QString fullAddress() const;

    static QStringList authMethods();
    static QStringList encodings();

private:
    void applyTheme();
    void applyComboBoxStyles();

    QLineEdit* addressEdit = nullptr;
    QLineEdit* portEdit = nullptr;
    QLineEdit* nickEdit = nullptr;
    QLineEdit* altNickEdit = nullptr;
    QLineEdit* realNameEdit = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QLineEdit* autojoinEdit = nullptr;
    QComboBox* authCombo = nullptr;
    QComboBox* encodingCombo = nullptr;
    QString m_theme;
};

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

    // Profile store, usable without a dialog (the main window writes the
    // current server's profile by the same rule).
    static QStringList defaultServers();
    static QString defaultServerAddress();
    static QString serverId(const QString& host, int port);
    static std::optional<QString> addressToId(const QString& address);
    static QString idToAddress(const QString& id);
    static bool isDefaultServer(const QString& id);
    static ServerConfig loadServerConfig(const QString& id);
    // Writes the group "servers/<id>" and the id's keyring entry. Returns false
    // when a non-empty password could not be put into the keyring; then a
    // warning box (parent warnParent) has told the user why.
    static bool saveServerConfig(const QString& id, const ServerConfig& cfg,
                                 QWidget* warnParent = nullptr);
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
    void showConnectError(const QString& text);
    void styleDeleteBox(QMessageBox& box) const;

    void loadDeletedDefaults();
    void saveDeletedDefaults();
    void removeServerConfig(const QString& id);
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
    QString m_currentTheme;
    QMap<QString, ServerConfig> m_serverConfigs;
    ServerConfig m_activeConfig;
    QString m_currentServerId;
};
