// Torvel archives come from users: the ZIP entry reader and the project.xml
// reader take any bytes. The input is read as an archive (its entries, then
// each entry's text as project.xml) and as project.xml itself.
#include "translators/TorvelImport.h"
#include "translators/ZipEntry.h"

#include <QByteArray>
#include <QSet>
#include <QXmlStreamWriter>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void readXml(const QByteArray &bytes)
{
    studio::BlockXmlNode root;
    if (!studio::readProjectXml(bytes, &root))
        return;
    if (root.tag != QLatin1String("xml"))
        std::abort();
    QSet<QString> notes;
    studio::convertTorvel4Node(root, QString(), QStringLiteral("T2"), notes);
    QString text;
    QXmlStreamWriter writer(&text);
    studio::writeBlockXmlNode(writer, root, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const char *name : {"project.json", "config.json", "project.xml"}) {
        const QByteArray entry = studio::readZipEntry(bytes, name);
        if (entry.size() > studio::zipMaxEntrySize)
            std::abort();
        readXml(entry);
    }
    readXml(bytes);
    return 0;
}
