// Project archive reader on arbitrary input. With the first byte even, the
// rest is taken as the JSON document and wrapped into a sound header and
// compressed form, so the fuzzer reaches the document and path checks; with
// it odd, the rest is the whole archive file.

#include "projects/ProjectBundle.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

QByteArray wrap(const QByteArray &doc)
{
    QByteArray header("KELVRIS\n");
    header.resize(52);
    qToBigEndian<quint32>(1, header.data() + 8);
    qToBigEndian<quint64>(quint64(doc.size()), header.data() + 12);
    const QByteArray digest = QCryptographicHash::hash(doc, QCryptographicHash::Sha256);
    std::memcpy(header.data() + 20, digest.constData(), 32);
    return header + qCompress(doc, 1);
}

QTemporaryDir *scratch = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    // Every unpacked file is committed with a sync; a memory file system
    // keeps that cheap.
    const QString shm = QStringLiteral("/dev/shm");
    scratch =
        QFileInfo(shm).isWritable() ? new QTemporaryDir(shm + QStringLiteral("/kv-fuzz-XXXXXX")) : new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QByteArray bytes = (data[0] & 1) ? rest : wrap(rest);

    const QString archive = scratch->filePath(QStringLiteral("in.kelvaris"));
    {
        QFile f(archive);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            std::abort();
    }
    const QString target = scratch->filePath(QStringLiteral("out"));
    QJsonObject project;
    QString error;
    const bool ok = studio::readProjectBundle(archive, target, &project, &error);
    if (ok != error.isEmpty())
        std::abort();
    if (!ok && QFileInfo::exists(target))
        std::abort();
    QDir(target).removeRecursively();
    // A failed read leaves no staging folder behind.
    if (!QDir(scratch->path())
             .entryList({QStringLiteral(".kelvaris-stage-*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
             .isEmpty())
        std::abort();
    return 0;
}
