// The personal id hash: what "users.xml" keeps in `Passwd` instead of the id.
//
// Input: the id p (0 to 9999), the nick name and the full name as Latin-1 bytes (0 to 255), and
// a table of four signed 32-bit multipliers indexed by the character position modulo 4. All
// arithmetic is 32-bit with wrap-around:
//   1. s = 0;
//   2. for each byte c of the nick name at position i (from 1):
//        s += low 32 bits of (p * table[i mod 4]) + 3 * i * c;
//   3. for each byte c of the full name at position i (from 1):
//        s += (p * table[i mod 4] in 64 bits) rem 7 (sign of the dividend) + (7 * i * c) rem 1000000;
//   4. the result is s with its low 24 bits inverted, as a signed 32-bit number.
#pragma once

#include <QString>
#include <QVariant>
#include <array>
#include <cstdint>

using TIdHashTable = std::array<std::int32_t, 4>;

// The multipliers of this installation. Stored hashes made with other multipliers no longer
// verify: changing them means setting every id anew.
extern const TIdHashTable kIdHashMultipliers;

std::int32_t IdHash(int id, const QByteArray &nick, const QByteArray &name, const TIdHashTable &table = kIdHashMultipliers);
// The names as the users table holds them (Latin-1; other characters become '?').
std::int32_t IdHash(int id, const QString &nick, const QString &name, const TIdHashTable &table = kIdHashMultipliers);

// Whether a stored `Passwd` holds an id at all (empty: a user without id).
bool HasPasswd(const QVariant &passwd);
// Whether `id` is right for the stored `Passwd`. A value that is no whole 32-bit number never
// matches.
bool PasswdMatches(const QVariant &passwd, int id, const QString &nick, const QString &name,
                   const TIdHashTable &table = kIdHashMultipliers);
