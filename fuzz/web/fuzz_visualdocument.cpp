// Visual documents come from files, archives and pages: the document check
// and the 3D state's path walks must take any JSON (and any workspace text)
// without crashing, and a document the check accepts must pass it again.
#include "web/BlocksEditor.h"
#include "web/ScenePaths.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes);
    if (parsed.isObject()) {
        const QJsonObject document = parsed.object();
        if (studio::BlocksEditor::normalizeDocument(document) && !studio::BlocksEditor::normalizeDocument(document))
            std::abort();
        const QJsonValue relative = studio::rewriteProjectPaths(document, QStringLiteral("/p"), true, false, nullptr);
        (void)studio::rewriteProjectPaths(relative, QStringLiteral("/p"), false, false, nullptr);
        QSet<QString> references;
        studio::collectGlbReferences(document, references);
    }
    // The bytes as the workspace of an EV3 blocks document.
    QJsonObject blocks = studio::BlocksEditor::defaultDocument(QStringLiteral("EV3"));
    QJsonObject workspace = blocks.value(QLatin1String("workspace")).toObject();
    workspace.insert(QStringLiteral("xml"), QString::fromUtf8(bytes));
    blocks.insert(QStringLiteral("workspace"), workspace);
    (void)studio::BlocksEditor::normalizeDocument(blocks);
    return 0;
}
