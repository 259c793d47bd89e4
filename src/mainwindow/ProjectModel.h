#pragma once

// studio::ProjectModel: the open project's robots, programs and active robot,
// as the project commands keep them. Controllers read it through its const
// interface and follow its signals; only the project code writes it.

#include "core/ProgramKind.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

namespace studio {

// A value that reports every assignment that changes it, so that writers
// need no call of their own to keep the model's signals true.
template <typename T> class ObservedValue
{
public:
    ObservedValue() = default;
    ObservedValue(const T &value)
        : current(value)
    {}
    ObservedValue(const ObservedValue &) = delete;
    ObservedValue &operator=(const ObservedValue &other) { return *this = other.current; }
    ObservedValue &operator=(const T &value)
    {
        if (value == current)
            return *this;
        current = value;
        if (changed)
            changed(current);
        return *this;
    }
    operator T() const { return current; }
    T value() const { return current; }

    // The observer is no part of the value: a reader hooks it on a const one.
    mutable std::function<void(const T &)> changed;

private:
    T current{};
};

struct ProjectState;
class World;

class ProjectModel : public QObject
{
    Q_OBJECT
public:
    // Reads the project state and the field's world; both outlive the model.
    ProjectModel(const ProjectState &state, const World *world, QObject *parent = nullptr);
    ~ProjectModel() override;

    // The robot whose program is the open one; -1 when none.
    int activeRobotId() const;
    // The field's robot records; the active robot's record (empty when none).
    QJsonArray robots() const;
    QJsonObject robot(int robotId) const;
    QJsonObject activeRobot() const { return robot(activeRobotId()); }
    // Robot id -> its program file, and the kind of each.
    QMap<int, QString> programPaths() const;
    QString programPath(int robotId) const;
    ProgramKind programKind(int robotId) const;
    // The block or flowchart file of a robot; empty for a text program.
    QString blockFile(int robotId) const;
    // The program the project opens with (absolute; empty for a field-only
    // project) and the open program's kind.
    QString entryProgramPath() const;
    ProgramKind programLanguage() const;
    QString projectFolder() const;
    // A project or a folder workspace is open.
    bool projectOpen() const;

    // For the project code: after a robot's program binding changed.
    void notifyProgramsChanged();
    // For the shell: after the field's robots changed.
    void notifyRobotsChanged();

signals:
    void activeRobotChanged(int robotId);
    void programsChanged();
    void robotsChanged();

private:
    const ProjectState &state; // the active robot's observer hooked on it
    const World *world;
};

} // namespace studio
