#pragma once
// Torvel block projects (.tv4 archives, .sb3 archives and bare project.json)
// imported as blocks documents of the studio's blocks editor.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

class QXmlStreamReader;
class QXmlStreamWriter;

namespace studio {

// True for a name ending in ".sb3" or ".tv4" (any case); only the name counts.
bool isBlockIdeProject(const QString &path);

// One blocks document per supported robot (T2, W2, T3); review notes are
// appended to *notes, which is then sorted. On failure nothing changes but
// *error.
bool importBlockIdeProject(const QString &path, QList<QJsonObject> *documents = nullptr, QStringList *notes = nullptr,
                           QString *error = nullptr);

// Upper-cased, without blanks, "_" and "-", without a trailing "DXU".
QString normalizeControllerName(const QString &name);
QString targetControllerName(const QJsonObject &target);

// --- project.json targets -------------------------------------------------

class TargetBlocksConverter
{
public:
    TargetBlocksConverter(const QJsonObject &stage, const QJsonObject &target, QSet<QString> &notes);
    bool convert(QJsonObject *document);

private:
    void writeVariables();
    void writeBlockChain(const QString &id, int depth, bool topLevel, bool disabled, bool reporter);
    QString blockTypeFor(const QString &opcode, bool reporter) const;
    bool writeBlockBody(const QString &opcode, const QJsonObject &block, int depth);
    void writeField(const QString &name, const QString &text, const QString &id = QString());
    void writeGenericBody(const QJsonObject &block, int depth);
    void writeInput(const QJsonArray &input, const QString &name, bool statement, int depth);
    void writePrimitive(const QJsonArray &primitive);
    void writeUnsupported(const QString &label, const QJsonObject &source);
    QStringList topLevelOrder(const QStringList &ids) const;

    QJsonObject stage;
    QJsonObject target;
    QJsonObject blocks;
    QSet<QString> written;
    QSet<QString> &notes;
    QString xml;
    QXmlStreamWriter *writer = nullptr;
    bool ok = true;
};

// --- Torvel 4 project.xml -------------------------------------------------

struct BlockXmlNode
{
    QString tag;
    QMap<QString, QString> attributes;
    QString text;
    QList<BlockXmlNode> children;
};

constexpr int torvelMaxBlocks = 4000;
constexpr int torvelMaxXmlDepth = 512;

// The root "xml" element of project.xml, or false on any fault (no DTD, no entities).
bool readProjectXml(const QByteArray &bytes, BlockXmlNode *root);
bool readBlockXmlElement(QXmlStreamReader &reader, BlockXmlNode &node, QSet<QString> &ids, int &blocks, int depth);
void convertTorvel4Node(BlockXmlNode &node, const QString &parentTag, const QString &controller, QSet<QString> &notes);
void writeBlockXmlNode(QXmlStreamWriter &writer, const BlockXmlNode &node, bool root);

} // namespace studio
