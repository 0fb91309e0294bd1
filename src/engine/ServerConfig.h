#pragma once

#include <QString>
#include <QStringList>

// One server profile. Host and port are not part of it: a profile is named by
// its server id ("host_port"). authMethod, password and encoding are stored
// and edited but never used on the wire.
struct ServerConfig
{
    // What a new profile, or a stored one without the key, holds.
    static inline const QString DefaultAuthMethod =
        QStringLiteral("NickServ (/nickserv IDENTIFY)");
    static inline const QString DefaultEncoding = QStringLiteral("UTF-8 (Unicode)");

    QString nickname;
    QString altNickname;
    QString realName;
    QString authMethod = DefaultAuthMethod;
    QString password;
    QStringList autojoinChannels;
    QString encoding = DefaultEncoding;
    bool useSsl = false;
};
