#pragma once

#include <QString>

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
// back later, so it is reported like a failed write.
bool removeKeyringEntry(const QString& id, QWidget* warnParent);

} // namespace ProfileHelpers
