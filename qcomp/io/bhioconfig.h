// TBhIoConfig: where the TwinCAT back end finds its ADS peer, from "BeckhoffIOdef.ini".
// Section [ADS]; every key may be left out:
//   Host=127.0.0.1          the ADS router or PLC (name or IPv4 address)
//   Port=48898              its AMS/TCP port
//   TargetNetId=            the target's AMS net id; default Host + ".1.1" for an IPv4 Host,
//                           else 127.0.0.1.1.1
//   LocalNetId=             our AMS net id (a route on the target must name it); default the
//                           connection's local IPv4 address + ".1.1"
//   LocalPort=32905         our AMS port
//   IoTaskPort=301          the I/O task (bits), CounterTaskPort=302 the counters task
//   TimeoutMs=500           per request; ConnectTimeoutMs=2000
//   OutputRefreshMs=1       how often the output images are written again
//   ReconnectMs=1000        how often a lost connection is tried again
#pragma once

#include "io/adsclient.h"

#include <QString>

struct TBhIoConfig
{
    QString host = QStringLiteral("127.0.0.1");
    uint16_t port = kAmsTcpPort;
    TAdsClientOptions ads;
    uint16_t ioTaskPort = 301;
    uint16_t counterTaskPort = 302;
    int connectTimeoutMs = 2000;
    int outputRefreshMs = 1;
    int reconnectMs = 1000;

    TBhIoConfig();
    // Reads the file; unreadable values keep their defaults, each with a line in `warnings`.
    static TBhIoConfig Read(const QString &fileName, QStringList *warnings = nullptr);
};

// "BeckhoffIOdef.ini" as it exists in the current or the program's folder (any case), or empty.
QString FindBhIoConfigFile();
