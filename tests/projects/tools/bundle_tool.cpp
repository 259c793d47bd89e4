// bundle_tool make <folder> <bytes>     writes one file of that many bytes
//                                        (mixed content) into the folder
// bundle_tool write <archive> <folder>  packs every file of the folder
// bundle_tool read <archive> <target>   unpacks the archive
// Used to measure the reader's peak memory at the size limits.

#include "projects/ProjectBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    QString error;
    if (args[1] == "make") {
        QDir().mkpath(args[2]);
        const qint64 size = args[3].toLongLong();
        QByteArray data(size, '\0');
        QRandomGenerator rng(7);
        for (qint64 i = 0; i < size; ++i)
            data[i] = (i / 4096) % 2 ? char(rng.bounded(256)) : char('a' + (i % 23));
        QFile f(args[2] + "/data.bin");
        return f.open(QIODevice::WriteOnly) && f.write(data) == size ? 0 : 1;
    }
    if (args[1] == "write") {
        QStringList files;
        QDirIterator it(args[3], QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(args[3]).relativeFilePath(it.next());
        if (!studio::writeProjectBundle(args[2], {}, args[3], files, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    if (args[1] == "read") {
        if (!studio::readProjectBundle(args[2], args[3], nullptr, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    return 2;
}
