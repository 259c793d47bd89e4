#pragma once
// The bundled example project, copied where a test may change it.

#include <QDir>
#include <QFile>
#include <QString>

namespace studio {

// Copies the example's files into folder; returns its manifest there.
inline QString copyExampleProject(const QString &folder)
{
    const QDir source(QStringLiteral(KV_SOURCE_DIR "/resources/examples/first-project"));
    QDir().mkpath(folder);
    for (const QString &name : source.entryList(QDir::Files))
        QFile::copy(source.filePath(name), QDir(folder).filePath(name));
    return QDir(folder).filePath(QStringLiteral("first-project.kelvaris"));
}

} // namespace studio
