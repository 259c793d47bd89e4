#pragma once

// What the 2D run's builds ask of the code page: a robot's sources, the build
// manager set up, a build's message placed; the code page is the one that
// answers.

#include <QString>
#include <QStringList>

namespace studio {

class RunBuildSources
{
public:
    virtual ~RunBuildSources() = default;

    // A robot's sources, the build manager set up for it, a build's message
    // shown at its line.
    virtual QStringList robotBuildSources(int robotId) const = 0;
    virtual void prepareBuildManager(int robotId) = 0;
    virtual void resolveBuildDiagnostic(const QString &output) = 0;
};

} // namespace studio
