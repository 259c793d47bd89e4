// Scene import on arbitrary bytes: the route by content, the bounded XML
// reader, the Quelta scene and project readers and the TRIK import. Whatever
// comes back is written as a Quelta scene and must read back unchanged.

#include "fields/QueltaSceneWriter.h"
#include "fields/SceneImport.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    QList<QString> warnings;
    const QJsonObject scene = studio::importSceneBytes(bytes, &error, &warnings);
    if (scene.isEmpty()) {
        if (error.isEmpty()) {
            std::fprintf(stderr, "refused without a message\n");
            std::abort();
        }
        return 0;
    }
    bool writerOk = false;
    const QByteArray xml = studio::queltaSceneXml(scene, &writerOk);
    if (!writerOk) {
        std::fprintf(stderr, "writer failed\n");
        std::abort();
    }
    // JSON text cannot carry a lone surrogate; compare in the form both pass through.
    const QJsonObject back = studio::importSceneBytes(xml, &error);
    if (QJsonDocument(back).toJson() != QJsonDocument(scene).toJson()) {
        std::fprintf(stderr, "read back differs (%s)\n%s\n%s\n", qPrintable(error),
                     QJsonDocument(scene).toJson(QJsonDocument::Compact).left(2000).constData(),
                     QJsonDocument(back).toJson(QJsonDocument::Compact).left(2000).constData());
        std::abort();
    }
    return 0;
}
