/*
 * Computes the personal id hash over the Latin-1 bytes of the nick and full names, and checks a
 * stored Passwd against it through HasPasswd and IdHash.
 */
#include "users/idhash.h"

#include <cmath>

const TIdHashTable kIdHashMultipliers = {1103515245, -1640531535, 22695477, -2048144777};

std::int32_t IdHash(int id, const QByteArray &nick, const QByteArray &name, const TIdHashTable &table)
{
    // Held in 64 bits so p * table[...] cannot overflow; with id 0 every multiplier term is 0 and
    // only the characters count.
    const std::int64_t p = id;
    std::uint32_t s = 0;
    for (qsizetype k = 0; k < nick.size(); ++k) {
        const std::uint32_t i = std::uint32_t(k + 1);
        const std::uint32_t c = std::uint8_t(nick.at(k));
        s += std::uint32_t(p * table[i % 4]) + 3u * i * c;
    }
    for (qsizetype k = 0; k < name.size(); ++k) {
        const std::int64_t i = k + 1;
        const std::int64_t c = std::uint8_t(name.at(k));
        s += std::uint32_t(std::int32_t((p * table[size_t(i % 4)]) % 7)) + std::uint32_t((7 * i * c) % 1000000);
    }
    return std::int32_t(s ^ 0x00FFFFFFu);
}

std::int32_t IdHash(int id, const QString &nick, const QString &name, const TIdHashTable &table)
{
    return IdHash(id, nick.toLatin1(), name.toLatin1(), table);
}

bool HasPasswd(const QVariant &passwd)
{
    return passwd.isValid() && !passwd.isNull() && !passwd.toString().trimmed().isEmpty();
}

bool PasswdMatches(const QVariant &passwd, int id, const QString &nick, const QString &name, const TIdHashTable &table)
{
    if (!HasPasswd(passwd))
        return false;
    bool ok = false;
    const double v = passwd.toDouble(&ok);
    // Rejects non-numbers, fractions such as 12.5, infinities and values outside int32, so the
    // cast below is defined.
    if (!ok || !std::isfinite(v) || v != std::floor(v) || v < double(INT32_MIN) || v > double(INT32_MAX))
        return false;
    return std::int32_t(v) == IdHash(id, nick, name, table);
}
