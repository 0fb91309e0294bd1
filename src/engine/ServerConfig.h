#pragma once

#include <QString>
#include <QStringList>

// One server profile. Host and port are not part of it: a profile is named by
// its server id ("host_port"). authMethod, password and encoding are stored
// and edited but never used on the wire.
struct ServerConfig
{
    QString nickname;
    QString altNickname;
    QString realName;
    QString authMethod = QStringLiteral("NickServ (/nickserv IDENTIFY)");
    QString password;
    QStringList autojoinChannels;
    QString encoding = QStringLiteral("UTF-8 (Unicode)");
    bool useSsl = false;
};
