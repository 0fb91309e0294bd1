#pragma once

#include "ServerConfig.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;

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
    // The keyring could not be read: the empty password field says so, and
    // only what the user types there replaces the stored password.
    void setPasswordUnreadable(bool unreadable);
    // True once the user has changed the password field, also to empty.
    bool passwordEdited() const;

    static QStringList authMethods();
    static QStringList encodings();

    // Saves only nicknames some server can take; otherwise says why and stays open.
    void accept() override;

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
