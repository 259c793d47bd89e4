/*
 * Fixes the sizes both sides check against, with small helpers for refusing, suffix matching and
 * hashing.
 */
#pragma once

// The archive's layout and limits, shared by its writer and reader.

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

namespace studio::bundle {

constexpr char kMagic[] = "KELVRIS\n";
// Magic 8, version 4, document length 8, SHA-256 32.
constexpr int kHeaderSize = 52;
constexpr qint64 kMinArchive = 62;
constexpr qint64 kMaxArchive = 314572800;
constexpr qint64 kMaxDocument = 268435456;
// Limits all files together; their base64 takes about 171 MiB, which fits kMaxDocument.
constexpr qint64 kMaxContent = 134217728;
constexpr int kMaxEntries = 4096;

// Returns false so a check can report and return at once; error may be null.
inline bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

inline bool hasBundleSuffix(const QString &path)
{
    return path.endsWith(QLatin1String(".kelvaris"), Qt::CaseInsensitive);
}

inline QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace studio::bundle
