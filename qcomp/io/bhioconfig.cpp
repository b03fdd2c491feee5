/*
 * Reads the [ADS] section of the back end's ini file into a TBhIoConfig that starts from the
 * struct's defaults, and overwrites only the keys that are present and valid. Numbers are parsed
 * with base 0, so hex "0x" and octal leading-zero text are accepted, and each must lie in its own
 * range. A bad number or net id keeps the default and adds a warning that names the file, key and
 * text. Host is read first because the default target net id is derived from it.
 */
#include "io/bhioconfig.h"

#include "platform/filenames.h"
#include "settings/inifile.h"
#include "settings/inireadorder.h"

#include <QHostAddress>
#include <QStringList>

namespace {

const QString kSection = QStringLiteral("ADS");

TAmsNetId DefaultTarget(const QString &host)
{
    TAmsNetId id;
    QHostAddress address;
    if (!address.setAddress(host) || address.protocol() != QAbstractSocket::IPv4Protocol
        || !TAmsNetId::Parse(host + QStringLiteral(".1.1"), &id))
        TAmsNetId::Parse(QStringLiteral("127.0.0.1.1.1"), &id);
    return id;
}

} // namespace

// The target is derived from the default host, so a config that is built but never read from a
// file is already consistent.
TBhIoConfig::TBhIoConfig() { ads.targetNetId = DefaultTarget(host); }

TBhIoConfig TBhIoConfig::Read(const QString &fileName, QStringList *warnings)
{
    TBhIoConfig c;
    TIniFile ini(fileName);
    auto warn = [&](const QString &key, const QString &value) {
        if (warnings)
            warnings->append(QStringLiteral("%1: [ADS] %2=%3 is not valid; the default stays").arg(fileName, key, value));
    };
    // A missing or blank key returns `def` without a warning; only present text that fails to
    // parse or lies outside [low, high] warns.
    auto number = [&](const QString &key, int def, int low, int high) {
        const QString text = ini.ReadString(kSection, key).trimmed();
        if (text.isEmpty())
            return def;
        bool ok = false;
        const int v = text.toInt(&ok, 0);
        if (!ok || v < low || v > high) {
            warn(key, text);
            return def;
        }
        return v;
    };
    auto netId = [&](const QString &key, TAmsNetId *id) {
        const QString text = ini.ReadString(kSection, key).trimmed();
        if (text.isEmpty())
            return false;
        if (TAmsNetId::Parse(text, id))
            return true;
        warn(key, text);
        return false;
    };

    const QString host = ini.ReadString(kSection, QStringLiteral("Host")).trimmed();
    if (!host.isEmpty())
        c.host = host;
    // The range check keeps the value within uint16_t before the cast.
    c.port = uint16_t(number(QStringLiteral("Port"), c.port, 1, 65535));
    // The constructor derived the target from the default host, so it is derived again from the
    // host just read; otherwise a Host key alone would leave the target on the loopback address.
    if (!netId(QStringLiteral("TargetNetId"), &c.ads.targetNetId))
        c.ads.targetNetId = DefaultTarget(c.host);
    c.ads.hasLocalNetId = netId(QStringLiteral("LocalNetId"), &c.ads.localNetId);
    c.ads.localPort = uint16_t(number(QStringLiteral("LocalPort"), c.ads.localPort, 1, 65535));
    c.ioTaskPort = uint16_t(number(QStringLiteral("IoTaskPort"), c.ioTaskPort, 1, 65535));
    c.counterTaskPort = uint16_t(number(QStringLiteral("CounterTaskPort"), c.counterTaskPort, 1, 65535));
    c.ads.timeoutMs = number(QStringLiteral("TimeoutMs"), c.ads.timeoutMs, 1, 60000);
    c.connectTimeoutMs = number(QStringLiteral("ConnectTimeoutMs"), c.connectTimeoutMs, 1, 60000);
    c.outputRefreshMs = number(QStringLiteral("OutputRefreshMs"), c.outputRefreshMs, 1, 60000);
    c.reconnectMs = number(QStringLiteral("ReconnectMs"), c.reconnectMs, 1, 600000);
    return c;
}

QString FindBhIoConfigFile()
{
    // The file name is resolved without regard to case; an empty result means no file, so callers
    // test isEmpty.
    const QString path = ResolvePathNoCase(IniName(QStringLiteral("BeckhoffIOdef.ini")));
    return FileExistsNoCase(path) ? path : QString();
}
