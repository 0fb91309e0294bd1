#pragma once

#include "PasswordStore.h"

#include <QString>

#include <functional>

#include <optional>
#include <utility>

class QWidget;

// Shared by the connect dialog, its profile store and the server editor.
namespace ProfileHelpers {

inline const QString ServersGroup = QStringLiteral("servers/");

// Host and port of "host:port"; nullopt unless there is exactly one ':'.
std::optional<std::pair<QString, int>> splitAddress(const QString& address);

// Why the nicknames of a profile cannot register, or empty; a field left
// empty is not judged here.
QString nicknamesProblem(const QString& nick, const QString& altNick);

// A removal the keyring did not carry out leaves the old password to come
// back later, so it is reported like a failed write, once the keyring has
// answered; without any keyring there is nothing to remove. done(removed)
// follows.
void removeKeyringEntry(const QString& id, QWidget* warnParent,
                        std::function<void(bool removed)> done = {});

// The password field's note when the keyring could not give the password.
QString passwordUnreadableNote(PasswordStore::Status why);

} // namespace ProfileHelpers
