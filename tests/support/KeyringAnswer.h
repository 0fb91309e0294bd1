#pragma once

// The keyring's answer to one call, waited for (bounded) where a test needs
// it before it goes on; the program itself never waits for one.
//
//   QCOMPARE(KeyringAnswer::write(id, "pw").status, PasswordStore::Status::Ok);
//   QCOMPARE(KeyringAnswer::read(id).password, QStringLiteral("pw"));
//   QVERIFY(KeyringAnswer::save(id, cfg));          // profile and keyring entry
//   QCOMPARE(KeyringAnswer::storedPassword(id), QStringLiteral("pw"));
//
// A call the keyring leaves unanswered past timeoutMs gives the status
// Unanswered and the error "no answer in time".

#include "ConnectDialog.h"
#include "PasswordStore.h"

#include <QString>

class QWidget;

namespace KeyringAnswer {

constexpr int DefaultTimeoutMs = 15000;

PasswordStore::Result read(const QString& id, int timeoutMs = DefaultTimeoutMs);
PasswordStore::Result write(const QString& id, const QString& password, int timeoutMs = DefaultTimeoutMs);
PasswordStore::Result remove(const QString& id, int timeoutMs = DefaultTimeoutMs);

// ConnectDialog::saveServerConfig, until the keyring has answered: its result.
bool save(const QString& id, const ServerConfig& cfg, QWidget* warnParent = nullptr,
          ConnectDialog::PasswordWrite password = ConnectDialog::PasswordWrite::Replace,
          int timeoutMs = DefaultTimeoutMs);
// The profile's password as the connect dialog reads it (keyring, else a
// clear-text value of an older version); empty when it cannot be read.
QString storedPassword(const QString& id, ConnectDialog::PasswordOrigin* origin = nullptr,
                       int timeoutMs = DefaultTimeoutMs);

} // namespace KeyringAnswer
