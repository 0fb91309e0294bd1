#pragma once

#include <QString>

class IRCConnection;

// Turns one received IRC line (without its line end) into the engine's typed
// signals, answers the server's PING, and drops what it does not understand.
class IRCParser
{
public:
    static void parseLine(const QString& line, IRCConnection* conn);
};
