#pragma once

// The open project's records of its program files as the other controllers
// read and change them; the project controller is the one that answers.

#include <QJsonArray>
#include <QString>

namespace studio {

class ProjectPrograms
{
public:
    virtual ~ProjectPrograms() = default;
    // The file as the project keeps it (copied in when it lies outside);
    // empty when refused.
    virtual QString addProgramToProject(const QString &path) = 0;
    virtual QString programController(const QString &path) const = 0;
    virtual void setProgramController(const QString &path, const QString &controller) = 0;
    // A program's memory cells (one cell map in a one-element array).
    virtual QJsonArray programMemoryCells(const QString &path, const QJsonArray &fallback) const = 0;
    virtual void setProgramMemoryCells(const QString &path, const QJsonArray &cells, bool persist) = 0;
    // The folder workspace keeps the bindings; the files panel shows them.
    virtual void captureFolderWorkspace() = 0;
    virtual void refreshFiles() = 0;
};

} // namespace studio
