#pragma once

#include "ServerConfig.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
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
    // What the editor says under the password field while the keyring has
    // not given the password (it is being read, or why it could not be);
    // empty for nothing. Only what the user types there replaces the stored one.
    void setPasswordNote(const QString& note);
    QString passwordNote() const;
    // The keyring's answer; a field the user has typed in keeps what was typed.
    void fillPassword(const QString& password);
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
    // Under the password field: what the keyring said, whole, where the
    // field's hint would cut it short.
    QLabel* passwordNoteLabel = nullptr;
};
