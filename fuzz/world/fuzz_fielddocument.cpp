// The field-document reader on arbitrary JSON: it accepts or refuses with a
// message, and an accepted document written back reads again to the same
// document (the stored file comes back unchanged).

#include "world/Services.h"
#include "world/model/FieldCodec.h"

#include <QGuiApplication>
#include <QJsonDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return 0;
    studio::FieldModel model;
    QString error;
    if (!studio::readFieldDocument(document.object(), &model, &error, studio::keepUnoPinsAsGiven)) {
        if (error.isEmpty()) {
            std::fprintf(stderr, "refused without a message\n");
            std::abort();
        }
        return 0;
    }
    const QJsonObject written = studio::writeFieldDocument(model);
    studio::FieldModel again;
    if (!studio::readFieldDocument(written, &again, &error, studio::keepUnoPinsAsGiven)
        || studio::writeFieldDocument(again) != written) {
        std::fprintf(stderr, "written document does not read back: %s\n", qPrintable(error));
        std::abort();
    }
    return 0;
}
