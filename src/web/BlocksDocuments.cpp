/*
 * Decides whether a visual program document is acceptable and builds the starting documents for
 * new block programs and flowcharts. BlocksEditor::normalizeDocument() reads the format and
 * controller and hands over to checkDiagram() or checkBlocks(); the latter finishes in
 * checkWorkspaceXml() or jsonWithinLimits(), depending on how the workspace is stored. Checking
 * stops at the first problem, whose translated text goes out through refuse(). The document is
 * judged as it stands: nothing in it is corrected or filled in.
 */
#include "web/BlocksDocuments.h"
#include "core/RobotKinds.h"

#include "core/Localization.h"
#include "web/BlocksEditor.h"

#include "core/PlatformCatalog.h"
#include "projects/ProgramKinds.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>

namespace studio {

namespace {

constexpr qsizetype kDocumentBytes = 2097152;
constexpr int kXmlDepth = 2048;
constexpr int kXmlElements = 20000;
constexpr int kJsonValues = 20000;
constexpr int kJsonDepth = 128;

// The key under which old block programs name the discontinued L-DXU model.
const QLatin1String kLdxuController("L");

QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// "absent, not a number or not a whole number reads 0".
qint64 integerVersion(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double v = value.toDouble();
    // 1.5 reads 0 and so fails a version check. The bound stays below 2^53, where doubles still
    // hold whole numbers exactly, and it also rejects infinity, which equals its own floor.
    return v == std::floor(v) && std::abs(v) < 9.0e15 ? static_cast<qint64>(v) : 0;
}

// A controller that is neither Quelta nor VEX gets "ev3". defaultDocument() and defaultDiagram()
// write this value and checkDiagram() demands it, so a change here affects both new and stored
// documents.
QString expectedPlatform(const QString &controller)
{
    if (isQueltaModel(controller))
        return QStringLiteral("quelta");
    if (isVexController(controller))
        return QStringLiteral("vex");
    return QStringLiteral("ev3");
}

// Returns false so that a check can report and leave in one statement. A null error pointer is
// allowed; the message is then dropped.
bool refuse(QString *error, const char *message)
{
    if (error)
        *error = Localization::tr(message);
    return false;
}

qsizetype compactSize(const QJsonObject &document)
{
    // Measures the compact form, so indentation in a stored file does not count towards the size
    // limit.
    return QJsonDocument(document).toJson(QJsonDocument::Compact).size();
}

bool checkDiagram(const QJsonObject &document, const QString &controller, bool codeLanguageOk, QString *error)
{
    const char *format = "Некорректный формат блок-схемы.";
    const QJsonObject main = document.value(QLatin1String("main")).toObject();
    const bool spike = controllerOf(controller) == Controller::Spike;
    const ProgramLanguage language =
        isQueltaModel(controller) || spike ? ProgramLanguage::Python : ProgramLanguage::Cpp;
    // The controller dictates platform and language, and both must be present and match; a missing
    // platform is refused here, unlike in checkBlocks(). "tasks" may be absent, but if present it
    // must be an array.
    if (integerVersion(document.value(QLatin1String("version"))) != 1 || !supportsBlocks(controller)
        || document.value(QLatin1String("platform")) != QJsonValue(expectedPlatform(controller)) || !codeLanguageOk
        || programLanguageOf(text(document, "language")) != language
        || (spike && !isSpikeProfile(text(document, "spikeProfile"))) || !main.value(QLatin1String("nodes")).isArray()
        || !main.value(QLatin1String("edges")).isArray() || !document.value(QLatin1String("functions")).isArray()
        || (document.contains(QLatin1String("tasks")) && !document.value(QLatin1String("tasks")).isArray()))
        return refuse(error, format);
    // Leaving the field out is fine. On any controller but EV3 its mere presence is refused, even
    // with an empty object as value.
    if (document.contains(QLatin1String("initialSensorModes"))
        && (controllerOf(controller) != Controller::Ev3
            || !validInitialSensorModes(document.value(QLatin1String("initialSensorModes")))))
        return refuse(error, "Некорректные начальные режимы датчиков EV3.");
    if (compactSize(document) > kDocumentBytes)
        return refuse(error, "Блок-схема превышает 2 МБ.");
    return true;
}

bool checkWorkspaceXml(const QString &xml, QString *error)
{
    QXmlStreamReader reader(xml);
    int depth = 0;
    int elements = 0;
    bool sawElement = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        // Predefined references such as &amp; are resolved by the reader and arrive as ordinary
        // text, so they do not end up here.
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return refuse(error, "Рабочее поле блоков содержит недопустимое XML-объявление.");
        case QXmlStreamReader::StartElement:
            if (!sawElement && reader.qualifiedName() != QLatin1String("xml"))
                return refuse(error, "Некорректное рабочее поле блоков.");
            sawElement = true;
            // Two separate limits: depth falls again at each end tag and bounds nesting, while
            // elements only grows and bounds the total. A flat workspace can thus fail on the
            // second without nearing the first.
            if (++depth > kXmlDepth || ++elements > kXmlElements)
                return refuse(error, "Рабочее поле блоков слишком сложное.");
            break;
        case QXmlStreamReader::EndElement: --depth; break;
        default: break;
        }
    }
    // Malformed XML also ends the loop, because atEnd() turns true after an error; the error
    // therefore has to be asked for here.
    if (!sawElement || reader.hasError())
        return refuse(error, "Некорректный XML программы из блоков.");
    return true;
}

bool checkBlocks(const QJsonObject &document, const QString &format, const QString &controller, bool codeLanguageOk,
                 QString *error)
{
    const bool brandFormat = format == QLatin1String("quelta-blocks");
    // Stays false for a controller outside the three groups below, which then fails with the
    // unknown format message.
    bool platformOk = false;
    if (isQueltaModel(controller)) {
        // For Quelta models the brand format is proof enough of the platform; the general format
        // needs the platform recorded in the document.
        platformOk = recordPlatform(document) == RobotPlatform::Quelta || brandFormat;
    } else if (isVexController(controller)) {
        platformOk = recordPlatform(document) == RobotPlatform::Vex
                     && programLanguageOf(document.value(QLatin1String("language")).toString()) == ProgramLanguage::Cpp
                     && codeLanguageOk;
    } else if (controllerOf(controller) == Controller::Ev3 || controllerOf(controller) == Controller::Nxt
               || controllerOf(controller) == Controller::Spike) {
        // A missing or non-string platform counts as "ev3", so block programs without that field
        // still pass for EV3, NXT and SPIKE.
        const QJsonValue platform = document.value(QLatin1String("platform"));
        const QString p = platform.isString() ? platform.toString() : QStringLiteral("ev3");
        platformOk = blockDocumentPlatformOf(p) == RobotPlatform::Ev3;
    }
    // Tested ahead of the general format check so that the user reads the specific message for
    // this model.
    if (controller == kLdxuController)
        return refuse(error, "Контроллер L-DXU больше не поддерживается в Kelvaris.");
    if ((format != QLatin1String("kelvaris-blocks") && !brandFormat) || (brandFormat && !isQueltaModel(controller))
        || integerVersion(document.value(QLatin1String("version"))) != 1 || !platformOk)
        return refuse(error, "Неизвестный формат программы из блоков.");

    const QJsonValue workspaceValue = document.value(QLatin1String("workspace"));
    const QJsonObject workspace = workspaceValue.toObject();
    // The JSON form is open to the brand format alone, and an "xml" key takes precedence: once it
    // exists, even with a value of the wrong type, the workspace is treated as XML and must hold a
    // string there.
    const bool jsonForm =
        brandFormat && workspaceValue.isObject() && !workspace.contains(QLatin1String("xml"))
        && workspace.value(QLatin1String("blocks")).isObject()
        && workspace.value(QLatin1String("blocks")).toObject().value(QLatin1String("blocks")).isArray();
    if (!workspaceValue.isObject() || (!jsonForm && !workspace.value(QLatin1String("xml")).isString()))
        return refuse(error, "В проекте отсутствует рабочее поле блоков.");
    if (compactSize(document) > kDocumentBytes)
        return refuse(error, "Программа из блоков превышает 2 МБ.");
    if (jsonForm) {
        int counter = 0;
        if (!jsonWithinLimits(workspaceValue, counter, 0))
            return refuse(error, "Рабочее поле блоков слишком сложное.");
        return true;
    }
    return checkWorkspaceXml(workspace.value(QLatin1String("xml")).toString(), error);
}

} // namespace

bool isQueltaModel(const QString &controller)
{
    return isQlController(controllerOf(controller));
}

bool isSpikeProfile(const QString &profile)
{
    return profile == QLatin1String("lego-prime") || profile == QLatin1String("pybricks-prime")
           || profile == QLatin1String("pybricks-essential");
}

bool validInitialSensorModes(const QJsonValue &modes)
{
    if (!modes.isObject())
        return false;
    static const QRegularExpression mode(QStringLiteral("^[a-zA-Z0-9_]{1,64}$"));
    const QJsonObject object = modes.toObject();
    // An empty object passes, since it sets no mode. Port keys are compared as exact text, so "01"
    // is refused.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString port = it.key();
        if (port != QLatin1String("1") && port != QLatin1String("2") && port != QLatin1String("3")
            && port != QLatin1String("4"))
            return false;
        if (!it.value().isString() || !mode.match(it.value().toString()).hasMatch())
            return false;
    }
    return true;
}

bool jsonWithinLimits(const QJsonValue &value, int &counter, int depth)
{
    // Depth is tested before descending, which bounds the recursion as well. Containers count as
    // values too: [1, 2] adds three to the counter.
    if (++counter > kJsonValues || depth > kJsonDepth)
        return false;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!jsonWithinLimits(it.value(), counter, depth + 1))
                return false;
        }
    } else if (value.isArray()) {
        for (const QJsonValue &element : value.toArray()) {
            if (!jsonWithinLimits(element, counter, depth + 1))
                return false;
        }
    }
    return true;
}

QJsonObject BlocksEditor::defaultDocument(const QString &controller)
{
    const bool brand = isQueltaModel(controller);
    ProgramLanguage language = ProgramLanguage::Cpp;
    // NXT programs start in NXC here, whereas defaultDiagram() gives NXT flowcharts C++, the
    // language checkDiagram() expects of them.
    if (brand || controllerOf(controller) == Controller::Spike)
        language = ProgramLanguage::Python;
    else if (controllerOf(controller) == Controller::Nxt)
        language = ProgramLanguage::Nxc;
    const QString xml =
        QStringLiteral("<xml xmlns=\"http://www.w3.org/1999/xhtml\">"
                       "<block type=\"tv_start\" x=\"45\" y=\"55\"><field name=\"TASK\">1</field></block>"
                       "</xml>");
    return QJsonObject{{"format", "kelvaris-blocks"},
                       {"version", 1},
                       {"platform", expectedPlatform(controller)},
                       {"language", programLanguageKey(language)},
                       {"controller", controller},
                       {"workspace", QJsonObject{{"xml", xml}}}};
}

QJsonObject BlocksEditor::defaultDiagram(const QString &controller, const QString &spikeProfile)
{
    // An empty object tells the caller that no flowchart can be made for this controller.
    if (!supportsBlocks(controller))
        return {};
    const bool spike = controllerOf(controller) == Controller::Spike;
    const bool python = isQueltaModel(controller) || spike;
    // The id doubles as the kind, so the "from" and "to" of the entry edge below must match the
    // names passed here.
    auto node = [](const char *id, int x) {
        return QJsonObject{{"id", id}, {"kind", id}, {"x", x}, {"y", 120}, {"fields", QJsonObject()}};
    };
    QJsonObject diagram{
        {"format", "kelvaris-diagram"},
        {"version", 1},
        {"controller", controller},
        {"platform", expectedPlatform(controller)},
        {"language", programLanguageKey(python ? ProgramLanguage::Python : ProgramLanguage::Cpp)},
        {"main", QJsonObject{{"nodes", QJsonArray{node("start", 96), node("end", 240)}},
                             {"edges", QJsonArray{QJsonObject{
                                           {"id", "entry"}, {"from", "start"}, {"to", "end"}, {"output", "next"}}}}}},
        {"functions", QJsonArray()},
        {"tasks", QJsonArray()}};
    // An unknown profile falls back to a valid one, because checkDiagram() refuses a SPIKE
    // flowchart without a known profile.
    if (spike)
        diagram.insert("spikeProfile", isSpikeProfile(spikeProfile) ? spikeProfile : QStringLiteral("lego-prime"));
    return diagram;
}

bool BlocksEditor::normalizeDocument(const QJsonObject &document, QString *error)
{
    if (error)
        error->clear();
    const QString format = text(document, "format");
    const QString controller = text(document, "controller");
    const QJsonValue codeValue = document.value(QLatin1String("codeLanguage"));
    // An absent or non-string value counts as C++, while an unrecognised string is left to
    // programLanguageOf().
    const std::optional<ProgramLanguage> codeLanguage =
        codeValue.isString() ? programLanguageOf(codeValue.toString()) : ProgramLanguage::Cpp;
    // The code language matters for VEX controllers alone: Python passes for IQ2 and is refused
    // for the other VEX models.
    const bool codeLanguageOk =
        !isVexController(controller) || codeLanguage == ProgramLanguage::Cpp
        || (codeLanguage == ProgramLanguage::Python && controllerOf(controller) == Controller::Iq2);
    if (format == QLatin1String("kelvaris-diagram"))
        return checkDiagram(document, controller, codeLanguageOk, error);
    // Unknown formats land here as well and are turned down by the format test in checkBlocks().
    return checkBlocks(document, format, controller, codeLanguageOk, error);
}

} // namespace studio
