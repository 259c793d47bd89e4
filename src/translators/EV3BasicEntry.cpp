/*
 * Drives one compilation from a source path to either bytecode or a generated C++ file. The header
 * line of the source and the robot's settings are merged into a port configuration, which feeds
 * the parser and both back ends. Bytecode is tried first, and an empty result is the signal to
 * write C++ instead. Errors in the program travel as Invalid exceptions and become one error text
 * at this level.
 */
#include "translators/EV3BasicCompiler.h"
#include "core/RobotKinds.h"
#include "projects/ProjectFiles.h"

#include "core/FileRead.h"
#include "core/DeviceConfiguration.h"
#include "core/Localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

namespace studio::EV3BasicCompiler {

QJsonObject portConfig(const QString &source, const QJsonObject &robot)
{
    const QJsonObject header = parseDeviceHeaderLine(source);
    QJsonObject base = robot;
    // The default is set before the merge, so the controller comparison below sees EV3 when the
    // robot names none.
    if (!base.contains(QLatin1String("controller")))
        base.insert(QStringLiteral("controller"), QStringLiteral("EV3"));
    QJsonObject result = applyDeviceConfiguration(base, header);
    // When both sides are EV3, names given in the header replace the whole motorNames or
    // sensorNames object, with no merging of single ports.
    if (robotController(base) == Controller::Ev3 && robotController(header) == Controller::Ev3) {
        for (const char *key : {"motorNames", "sensorNames"}) {
            if (header.contains(QLatin1String(key)))
                result.insert(QLatin1String(key), header.value(QLatin1String(key)));
        }
    }
    return result;
}

QMap<QString, QString> portAliases(const QJsonObject &ports)
{
    QJsonObject sensorNames = ports.value(QLatin1String("sensorNames")).toObject();
    for (const QJsonValue &sensor : ports.value(QLatin1String("sensors")).toArray()) {
        const QJsonObject object = sensor.toObject();
        const QJsonValue port = object.value(QLatin1String("port"));
        const QString key = QString::number(port.isDouble() ? port.toInt() : 0);
        // An entry in sensorNames wins over the name inside the sensors list.
        if (!sensorNames.contains(key))
            sensorNames.insert(key, object.value(QLatin1String("name")));
    }
    QMap<QString, QString> map;
    // Motors go first, so an alias used for both a motor and a sensor ends up at the sensor. A
    // value may hold several names: "Left, Drive" under B gives left and drive, both mapped to B.
    for (const QJsonObject &group : {ports.value(QLatin1String("motorNames")).toObject(), sensorNames}) {
        for (auto it = group.begin(); it != group.end(); ++it) {
            const QStringList parts = it.value().toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString &part : parts) {
                const QString alias = part.trimmed();
                if (!alias.isEmpty())
                    map.insert(alias.toLower(), it.key());
            }
        }
    }
    return map;
}

Result compile(const QString &sourcePath, const QString &outputDirectory, const QJsonObject &robot,
               bool bytecodeRequested, QString *errorText)
{
    const auto failWith = [&](const QString &text) {
        if (errorText)
            *errorText = text;
        return Result{};
    };
    QFile file(sourcePath);
    QString openError;
    if (!openRegularFile(file, sourcePath, &openError))
        return failWith(openError);
    if (file.size() > maxSourceSize)
        return failWith(Localization::tr("Файл BASIC превышает 1 МБ."));
    // Read one byte past the limit so a file that grows meanwhile is still refused.
    const QByteArray bytes = file.read(maxSourceSize + 1);
    if (bytes.size() > maxSourceSize)
        return failWith(Localization::tr("Файл BASIC превышает 1 МБ."));
    QString source = QString::fromUtf8(bytes);
    // A leading byte order mark would otherwise reach the parser as the first character of the
    // program.
    if (source.startsWith(QChar(0xFEFF)))
        source.remove(0, 1);

    const QString absolutePath = QFileInfo(sourcePath).absoluteFilePath();
    const QJsonObject ports = portConfig(source, robot);
    const QJsonObject configuration = deviceConfiguration(ports, false);
    try {
        Translator translator = parseProgram(source, ports);
        translateBlocks(translator, QDir::fromNativeSeparators(absolutePath), bytecodeRequested);
        QByteArray bytecode = compileBytecode(translator);
        if (!bytecode.isEmpty())
            return Result{bytecode, QString(), configuration};

        const QString basicDirectory = QDir(outputDirectory).filePath(QStringLiteral("basic"));
        QDir().mkpath(basicDirectory);
        const QString programPath = QDir(basicDirectory).filePath(QStringLiteral("program.cpp"));
        const QByteArray text = emitCpp(translator).toUtf8();
        QFile existing(programPath);
        // An identical file is left untouched, so its modification time does not change. The size
        // is compared first, which avoids reading a file that cannot match.
        if (existing.open(QIODevice::ReadOnly) && existing.size() == text.size() && existing.readAll() == text)
            return Result{QByteArray(), programPath, configuration};
        // The read handle is released before the same path is written.
        existing.close();
        QString writeError;
        if (!writeFileInProject(QString(), programPath, text, &writeError, false))
            return failWith(writeError);
        return Result{QByteArray(), programPath, configuration};
    } catch (const Invalid &error) {
        return failWith(QStringLiteral("%1:%2:%3: %4")
                            .arg(QDir::toNativeSeparators(absolutePath))
                            .arg(error.line)
                            .arg(error.column)
                            .arg(error.message));
    }
}

// The path is empty on failure, with the reason in errorText if one was passed.
QString translate(const QString &sourcePath, const QString &outputDirectory, const QJsonObject &robot,
                  QString *errorText)
{
    return compile(sourcePath, outputDirectory, robot, false, errorText).programPath;
}

// The result is empty when no model was built and also when toBytecode refuses the program;
// compile treats both alike.
QByteArray compileBytecode(const Translator &translator)
{
    if (!translator.buildModel)
        return {};
    return toBytecode(translator.model, translator.portAliases, deviceConfiguration(translator.ports, false));
}

} // namespace studio::EV3BasicCompiler
