/*
 * Turns the installation's JSON catalogues, the boards' function lists and the EV3 help texts into
 * arrays of command entries with common keys such as id, name, snippet and category. Entries are
 * read under a size limit, filtered by controller and model, then enriched with overrides,
 * reference HTML or generated snippets. The result of loadCommandCatalog can serve as the base of
 * t2cBoardCommandCatalog, whose entries take their categories and descriptions from it. A missing
 * file gives an empty array or leaves the entries as they were, not an error. Catalogues are not
 * cached here, so a repeated call reads its files again.
 */
#include "sources/CommandCatalog.h"
#include "core/RobotKinds.h"

#include "core/PlatformCatalog.h"
#include "devices/CatalogPlatform.h"
#include "projects/ProgramKinds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace studio {
namespace {

// 16777216 bytes, the ceiling for a JSON catalogue and for the reference HTML alike; a larger file
// is treated as if it were missing.
constexpr qint64 kMaxCatalogBytes = 16 * 1024 * 1024;

// The essential commands of the Quelta controllers (the command help's list).
const QSet<QString> &queltaEssentials()
{
    // Compared with an entry's tree id, and only where the base entry has no boolean `basic` of
    // its own. A function without a base entry has an empty tree id and so is not essential.
    static const QSet<QString> ids = {u"motors.motorSetSpeed"_s, u"motors.motorStop"_s, u"sensors.sensorRead"_s,
                                      u"time.delayMs"_s, u"screen.displayPrint"_s};
    return ids;
}

// The text inside one call's parentheses: brackets never close below zero and
// no statement ends in it ("f(); g();" is two statements, not one call).
bool isArgumentList(const QString &text)
{
    int depth = 0;
    // A null quote means the scan is outside a string; otherwise it holds the character that ends
    // the string, so brackets and semicolons in "a;b)" are not counted.
    QChar quote;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            // Skipping the escaped character keeps \" from ending the string early.
            if (c == u'\\')
                ++i;
            else if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'')
            quote = c;
        else if (c == u'(')
            ++depth;
        else if (c == u')' && --depth < 0)
            return false;
        else if (c == u';')
            return false;
    }
    // An opening bracket left without its partner gives a depth above zero and fails here.
    return depth == 0;
}

} // namespace

QString CatalogLocation::resourceFolder(const QString &name) const
{
    const QString app = applicationFolder.isEmpty() ? QCoreApplication::applicationDirPath() : applicationFolder;
    return app + u"/resources/"_s + name;
}

QString CatalogLocation::runtimeFolder() const
{
    const QString app = applicationFolder.isEmpty() ? QCoreApplication::applicationDirPath() : applicationFolder;
    return app + u"/runtime"_s;
}

QJsonArray readCatalogFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxCatalogBytes)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The read is capped as well, so a file that grows after the size test cannot exceed the
    // limit; JSON cut short does not parse and gives the empty array.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxCatalogBytes));
    return document.isArray() ? document.array() : QJsonArray();
}

QJsonArray loadCommandCatalog(const QString &codeLanguage, const QJsonObject &robot, bool withReference,
                              const CatalogLocation &location)
{
    Q_UNUSED(codeLanguage);
    const QString controller = robot.value(u"controller"_s).toString();
    // NXT is answered first and unfiltered: the model, controller and override steps below do not
    // apply to it.
    if (controllerOf(controller) == Controller::Nxt)
        return readCatalogFile(location.resourceFolder(u"nxt"_s) + u"/commands.json"_s);
    if (isVexRobot(robot))
        return {};
    const QString key = commandCatalogPlatform(robot);
    if (key.isEmpty() || key == u"nxt")
        return {};
    const QString folder = location.resourceFolder(key);
    const bool quelta = recordPlatform(robot) == RobotPlatform::Quelta; // the "quelta" catalogue
    const QJsonArray source =
        readCatalogFile(folder + (usesPybricks(robot) ? u"/commands-pybricks.json"_s : u"/commands.json"_s));
    // A record without a model counts as Prime, so an entry whose `models` list lacks Prime is
    // dropped for it.
    const QString model = robot.value(u"spikeModel"_s).toString(u"Prime"_s);
    QJsonArray result;
    for (const QJsonValue &value : source) {
        QJsonObject entry = value.toObject();
        // The two filters treat a missing list differently: without `controllers` a Quelta entry
        // is dropped, while without `models` an entry suits every model.
        if (quelta && !entry.value(u"controllers"_s).toArray().contains(QJsonValue(controller)))
            continue;
        const QJsonArray models = entry.value(u"models"_s).toArray();
        if (!models.isEmpty() && !models.contains(QJsonValue(model)))
            continue;
        // Overrides come after both filters, so they change how an entry looks but not whether it
        // is offered. Each member replaces the whole old value: an override holding only `snippet`
        // leaves the title alone, and nested objects are not merged.
        const QJsonValue override = entry.value(u"controllerOverrides"_s).toObject().value(controller);
        if (override.isObject()) {
            const QJsonObject members = override.toObject();
            for (auto it = members.begin(); it != members.end(); ++it)
                entry.insert(it.key(), it.value());
        }
        result.append(entry);
    }
    if (withReference && quelta)
        return loadReferenceHtml(result, folder + u"/commands-info.html"_s);
    return result;
}

QJsonArray loadReferenceHtml(const QJsonArray &catalog, const QString &htmlPath)
{
    const QFileInfo info(htmlPath);
    QFile file(htmlPath);
    if (!info.isFile() || info.size() > kMaxCatalogBytes || !file.open(QIODevice::ReadOnly))
        return catalog;
    const QString html = QString::fromUtf8(file.readAll());
    // Group 1 is the id and group 2 the shortest text up to the next closing div tag, so a block
    // must not contain a nested div.
    static const QRegularExpression block(u"<div\\b[^>]*\\bid\\s*=\\s*[\"']([^\"']+)[\"'][^>]*>([\\s\\S]*?)</div>"_s,
                                          QRegularExpression::CaseInsensitiveOption);
    QHash<QString, QString> blocks;
    auto it = block.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString inner = m.captured(2).trimmed();
        // The first non-empty block of an id wins; an empty one is passed over, so a later div
        // with the same id can still supply the text.
        if (!inner.isEmpty() && !blocks.contains(m.captured(1)))
            blocks.insert(m.captured(1), inner);
    }
    QJsonArray result;
    for (const QJsonValue &value : catalog) {
        QJsonObject entry = value.toObject();
        // `referenceId` lets several commands share one block of the reference.
        const QString id = entry.value(u"referenceId"_s).toString(entry.value(u"id"_s).toString());
        if (blocks.contains(id))
            entry.insert(u"referenceHtml"_s, blocks.value(id));
        result.append(entry);
    }
    return result;
}

QJsonArray loadT2cBoardCommands(const QString &board, const CatalogLocation &location)
{
    // The board name becomes part of a path, so separators and dots are refused: "a/b" or ".."
    // yields an empty array.
    static const QRegularExpression plain(u"^[A-Za-z0-9_-]+$"_s);
    if (!plain.match(board).hasMatch())
        return {};
    return readCatalogFile(location.runtimeFolder() + u"/quelta/t2c/boards/"_s + board + u"/commands.json"_s);
}

QJsonArray t2cBoardCommandCatalog(const QJsonArray &baseCatalog, const QString &board, const CatalogLocation &location)
{
    QHash<QString, QJsonObject> base;
    for (const QJsonValue &value : baseCatalog) {
        const QJsonObject entry = value.toObject();
        const QString id = entry.value(u"id"_s).toString();
        // Keyed by the part after the last dot, so "motors.motorStop" is found by the plain
        // function name motorStop. If two ids end alike, the later entry replaces the earlier.
        base.insert(id.section(u'.', -1), entry);
    }
    static const QRegularExpression trailing(u"([a-zA-Z_][a-zA-Z_0-9]*)$"_s);
    QSet<QString> taken;
    QJsonArray result;
    for (const QJsonValue &value : loadT2cBoardCommands(board, location)) {
        const QJsonObject function = value.toObject();
        const QString name = function.value(u"name"_s).toString();
        // Unavailable records are skipped before their name is marked as taken, so a later
        // available record of the same name is still accepted.
        if (function.value(u"unavailable"_s).toBool() || name.isEmpty() || taken.contains(name))
            continue;
        taken.insert(name);
        const QString parameters = function.value(u"parameters"_s).toString().trimmed();
        const QJsonObject entry = base.value(name);
        const QString treeId = entry.value(u"id"_s).toString();
        QStringList names;
        QStringList samples;
        if (!parameters.isEmpty() && parameters != u"void") {
            const QStringList pieces = parameters.split(u',');
            for (int i = 0; i < pieces.size(); ++i) {
                const QString piece = pieces.at(i).trimmed();
                const QRegularExpressionMatch m = trailing.match(piece);
                // "int speed" gives "speed"; a piece that does not end in an identifier, such as
                // "..." in second place, gives "arg2".
                names.append(m.hasMatch() ? m.captured(1) : u"arg%1"_s.arg(i + 1));
                if (piece.contains(u'*')) {
                    // "const char *text" becomes (const char *)"hello". The int8_t test also
                    // matches uint8_t, and other pointers get NULL.
                    if (piece.contains(u"char"_s) || piece.contains(u"int8_t"_s))
                        samples.append(u"("_s + piece.section(u'*', 0, 0).trimmed() + u" *)\"hello\""_s);
                    else
                        samples.append(u"NULL"_s);
                } else {
                    // The whole piece is searched, whatever the case, so "int leftSpeed" gives 30
                    // and "int motor" gives 1.
                    samples.append(piece.contains(u"speed"_s, Qt::CaseInsensitive) ? u"30"_s : u"1"_s);
                }
            }
        }
        const QString snippet = name + u'(' + samples.join(u", "_s) + u");"_s;
        QString category = entry.value(u"categories"_s).toObject().value(board).toString();
        // Tests the type, not the text: a board category given as an empty string skips the shared
        // category and ends in the default one below.
        if (!entry.value(u"categories"_s).toObject().value(board).isString())
            category = entry.value(u"category"_s).toString();
        if (category.isEmpty())
            category = u"Дополнительные команды"_s;
        // "int motor, int speed" of motorSetSpeed gives the snippet motorSetSpeed(1, 30); and the
        // display code motorSetSpeed(motor, speed). The id gets the "t2c." prefix, while `treeId`
        // keeps the base id by which the command tree places the entry.
        QJsonObject out{{u"id"_s, u"t2c."_s + name},
                        {u"name"_s, name},
                        {u"title"_s, name},
                        {u"signature"_s, function.value(u"returnType"_s).toString() + u' ' + name + u'('
                                             + (parameters.isEmpty() ? u"void"_s : parameters) + u')'},
                        {u"snippet"_s, snippet},
                        {u"category"_s, category},
                        {u"treeId"_s, treeId},
                        {u"displayCode"_s, name + u'(' + names.join(u", "_s) + u')'},
                        {u"controllers"_s, QJsonArray{board}},
                        {u"example"_s, u"#include \"quelta.h\"\n\nvoid task1(void) {\n    "_s + snippet + u"\n}"_s},
                        {u"basic"_s, entry.value(u"basic"_s).isBool() ? entry.value(u"basic"_s).toBool()
                                                                      : queltaEssentials().contains(treeId)}};
        if (entry.contains(u"description"_s))
            out.insert(u"description"_s, entry.value(u"description"_s));
        result.append(out);
    }
    return result;
}

QString cppToPythonText(QString text)
{
    // Word boundaries leave names such as trueValue alone; "Color::Red" becomes "Color.Red".
    static const QRegularExpression trueWord(u"\\btrue\\b"_s);
    static const QRegularExpression falseWord(u"\\bfalse\\b"_s);
    text.replace(trueWord, u"True"_s);
    text.replace(falseWord, u"False"_s);
    text.replace(u"::"_s, u"."_s);
    return text;
}

QJsonArray ev3PythonCommandCatalog(const QJsonArray &functions,
                                   const std::function<std::optional<Ev3HelpText>(const QString &)> &basicHelp,
                                   const std::function<bool(const QString &)> &isEssential)
{
    // The group is greedy and runs to the last bracket, so "f(1); g(2);" matches with "1); g(2"
    // captured. isArgumentList then rejects that text, and the signature serves as the snippet.
    static const QRegularExpression oneCall(u"^\\s*(?:::)?(?:std::)?[A-Za-z_][A-Za-z_0-9]*\\((.*)\\);?\\s*$"_s);
    QJsonArray result;
    for (const QJsonValue &value : functions) {
        const QJsonObject function = value.toObject();
        const QString name = function.value(u"name"_s).toString();
        // One function stands for three help entries here, one for each kind of message.
        const QStringList helpNames =
            name == u"SendMessage" ? QStringList{u"SendMessage.number"_s, u"SendMessage.text"_s, u"SendMessage.bool"_s}
                                   : QStringList{function.value(u"catalog"_s).toString()};
        for (const QString &helpName : helpNames) {
            const std::optional<Ev3HelpText> help = basicHelp ? basicHelp(helpName) : std::nullopt;
            if (!help)
                continue;
            const QString pythonName = u"ev3."_s + name;
            // Only the part from the first bracket on is kept, which drops the C++ return type and
            // name; a syntax without brackets gets "()".
            const int paren = int(help->syntax.indexOf(u'('));
            const QString signature = pythonName + (paren >= 0 ? cppToPythonText(help->syntax.mid(paren)) : u"()"_s);
            const QRegularExpressionMatch call = oneCall.match(help->example);
            QString snippet = call.hasMatch() && isArgumentList(call.captured(1))
                                  ? pythonName + u'(' + cppToPythonText(call.captured(1)) + u')'
                                  : signature;
            // These three are not shown as plain calls with arguments, so fixed snippets replace
            // whatever was derived above.
            if (name == u"task")
                snippet = u"@ev3.task\ndef Monitor():\n    pass"_s;
            else if (name == u"mt19937")
                snippet = u"generator = ev3.mt19937(12345)"_s;
            else if (name == u"SharedValue")
                snippet = u"counter = ev3.SharedValue(0)"_s;
            const QString category =
                help->subcategory.isEmpty() ? help->category : help->category + u" / "_s + help->subcategory;
            // The id uses the help name, which keeps the three SendMessage entries distinct
            // although they share one Python name.
            result.append(QJsonObject{{u"id"_s, u"ev3-python:"_s + helpName},
                                      {u"name"_s, pythonName},
                                      {u"title"_s, help->title},
                                      {u"signature"_s, signature},
                                      {u"snippet"_s, snippet},
                                      {u"category"_s, category},
                                      {u"description"_s, help->description},
                                      {u"example"_s, u"import ev3\n\n"_s + snippet},
                                      {u"basic"_s, isEssential && isEssential(helpName)}});
        }
    }
    return result;
}

} // namespace studio
