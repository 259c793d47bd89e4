#pragma once
// The table of a blocks page's programs, made at run time by the page's own
// generator under Node (blocks-table.cjs): one row per block type of the
// page's toolbox, then the rows of a lesson module (blocks-lesson.cjs or one
// of its kind). Each row carries what the blocks mean, if known: "screen"
// (the texts shown, in order), "motors" (port letter → degrees turned) or
// "refused" (the title of the block the page refuses the program by).

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <limits>
#include <optional>

namespace blockstable {

struct Row
{
    QString name;  // the block type, or the lesson row's name
    QString block; // the block type of a toolbox row, "" for a lesson row
    QString code;
    QStringList errors;
    QJsonObject expect;
};

inline QString npmFolder()
{
    return QStringLiteral(KV_SOURCE_DIR "/build/npm/node_modules");
}

// Why the table cannot be made here ("" when it can): Node or Blockly missing.
inline QString missing()
{
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        return QStringLiteral("node is missing: run scripts/install-deps");
    if (!QFileInfo::exists(npmFolder() + QStringLiteral("/blockly/package.json"))
        || !QFileInfo::exists(npmFolder() + QStringLiteral("/jsdom/package.json")))
        return QStringLiteral("blockly and jsdom are missing from build/npm: run scripts/install-deps");
    return QString();
}

// The rows of resources/blocks/<generator>; lesson: a module beside this
// header, or "" for the toolbox rows alone; options go before the generator
// ("--before", KV_SOURCE_DIR "/resources/blocks/vex-catalog.js", "--project",
// "{\"codeLanguage\":\"python\"}"). On failure *error says why.
inline QList<Row> rows(const QString &generator, const QString &lesson, QString *error, const QStringList &options = {})
{
    QProcess node;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KV_NPM_DIR"), npmFolder());
    node.setProcessEnvironment(env);
    QStringList arguments{QStringLiteral(KV_SOURCE_DIR "/tests/routes/blocks-table.cjs")};
    arguments << options << QStringLiteral(KV_SOURCE_DIR "/resources/blocks/") + generator;
    if (!lesson.isEmpty())
        arguments << QStringLiteral(KV_SOURCE_DIR "/tests/routes/") + lesson;
    node.start(QStandardPaths::findExecutable(QStringLiteral("node")), arguments);
    if (!node.waitForFinished(120000) || node.exitStatus() != QProcess::NormalExit || node.exitCode() != 0) {
        *error = QString::fromUtf8(node.readAllStandardError());
        return {};
    }
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(node.readAllStandardOutput(), &parse);
    if (!document.isArray()) {
        *error = parse.errorString();
        return {};
    }
    QList<Row> out;
    for (const QJsonValue &value : document.array()) {
        const QJsonObject o = value.toObject();
        QStringList errors;
        for (const QJsonValue &e : o.value(QStringLiteral("errors")).toArray())
            errors.append(e.toString());
        out.append({o.value(QStringLiteral("name")).toString(), o.value(QStringLiteral("block")).toString(),
                    o.value(QStringLiteral("code")).toString(), errors, o.value(QStringLiteral("expect")).toObject()});
    }
    return out;
}

// The texts the row's program must show, in order; nullopt when the row
// does not say.
inline std::optional<QStringList> expectedScreen(const Row &row)
{
    if (!row.expect.contains(QStringLiteral("screen")))
        return std::nullopt;
    QStringList texts;
    for (const QJsonValue &t : row.expect.value(QStringLiteral("screen")).toArray())
        texts.append(t.toString());
    return texts;
}

// The turn of the motor port (0 = A) the row expects; NaN when unchecked.
inline double expectedTurn(const Row &row, int port)
{
    const QJsonObject motors = row.expect.value(QStringLiteral("motors")).toObject();
    const QString letter = QString(QChar(u'A' + port));
    return motors.contains(letter) ? motors.value(letter).toDouble() : std::numeric_limits<double>::quiet_NaN();
}

} // namespace blockstable
