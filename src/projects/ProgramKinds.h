#pragma once
// The vocabulary of program files: languages by file name, the languages a
// robot runs, controller keys and titles, SPIKE hub profiles, the Python
// import check, visual program kinds and the controllers a file was written
// for. Pure functions apart from the file reading of detectProgramControllers.

#include "core/PlatformCatalog.h"
#include "core/ProgramKind.h"
#include "core/ProgramLanguage.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace studio {

// Robot records and controllers.
QJsonObject robotForController(const QString &controller);
QString controllerTitle(const QString &controller);
QString robotControllerTitle(const QJsonObject &robot);
bool isQlNativeController(const QString &controller);
bool isQlNativeProgram(const QString &controller, ProgramLanguage language);
bool supportsBlocks(const QString &controller);

// Languages and suffixes.
ProgramLanguage languageForPath(const QString &path);
ProgramLanguage defaultLanguageForRobot(const QJsonObject &robot);
QString defaultProgramSuffix(const QJsonObject &robot);
bool usesPythonByDefault(const QJsonObject &robot);
bool robotSupportsLanguage(const QJsonObject &robot, ProgramLanguage language);
bool isEv3PythonProgram(const QJsonObject &robot, const QString &path);

// The 15 lower-case suffixes (no dot) that mark a program source.
const QStringList &programSourceSuffixes();

// Constants of the folder-project manifest.
QString folderProjectFormat();
QString folderProjectField2DName();
QString folderProjectField3DName();

// SPIKE hub profiles (spikeProfile is in core/PlatformCatalog.h).
bool usesPybricks(const QJsonObject &robot);

// Python imports.
QStringList pythonImportedModules(QString source);
bool pythonImportsMatchRobot(const QJsonObject &robot, const QString &source);

// Visual program kinds: Blocks or Diagram of a document (by its "format"), of
// a file name (".qlblocks", ".kvdiagram"; any case), and the suffix of each.
VisualKind visualKindOf(const QJsonObject &document);
std::optional<VisualKind> visualKindForPath(const QString &path);
QString visualProgramSuffix(VisualKind kind);
// The same as keys ("blocks", "diagram"; empty for none), for the callers
// that keep the text.
bool isVisualProgramKind(const QString &kind);
QString visualProgramKind(const QJsonObject &document);
QString visualProgramKindForPath(const QString &path);
QString visualProgramSuffix(const QString &kind);

// Checks and normalises a visual document in place; false with a reason when
// refused. The studio's check is the blocks editor's normalizeDocument,
// handed round as Services::visualDocumentCheck.
using VisualDocumentCheck = std::function<bool(QJsonObject &document, QString *error)>;

// Controllers a program file may have been written for; empty when unknown.
// A visual file counts only when `check` accepts its document.
QStringList detectProgramControllers(const QString &path, const VisualDocumentCheck &check);

} // namespace studio
