#pragma once
// Command catalogues: the commands offered for one robot and language, read
// from the installation's catalogue files (`commandCatalogEntry` objects).

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace studio {

// The installation folder a catalogue is read from: the application's
// folder, or another one given (tests).
struct CatalogLocation
{
    QString applicationFolder; // empty: the application's folder
    QString resourceFolder(const QString &name) const;
    QString runtimeFolder() const;
};

// A JSON array file of the installation: size tested first; a missing,
// oversized or broken file is an empty array.
QJsonArray readCatalogFile(const QString &path);

// NXT, Quelta and SPIKE catalogues (VEX IQ catalogues come from the VEX
// catalogue of the builds; EV3 bricks have none here). `codeLanguage` is the
// current code language of the window.
QJsonArray loadCommandCatalog(const QString &codeLanguage, const QJsonObject &robot, bool withReference,
                              const CatalogLocation &location = {});

// Entries whose `referenceId` (default `id`) names a non-empty div of the
// reference file gain its inner HTML as `referenceHtml`.
QJsonArray loadReferenceHtml(const QJsonArray &catalog, const QString &htmlPath);

QJsonArray loadT2cBoardCommands(const QString &board, const CatalogLocation &location = {});
QJsonArray t2cBoardCommandCatalog(const QJsonArray &baseCatalog, const QString &board,
                                  const CatalogLocation &location = {});
QString cppToPythonText(QString text);

// What the EV3 Python catalogue reads of one built-in EV3 command help entry.
struct Ev3HelpText
{
    QString category;
    QString subcategory;
    QString title;
    QString syntax;
    QString example;
    QString description;
};

// The EV3 Python catalogue from the EV3 Python function list ({name,
// catalog} records), the basic EV3 help entries (none for advanced or
// unknown names) and the EV3 essentials.
QJsonArray ev3PythonCommandCatalog(const QJsonArray &functions,
                                   const std::function<std::optional<Ev3HelpText>(const QString &)> &basicHelp,
                                   const std::function<bool(const QString &)> &isEssential);

} // namespace studio
