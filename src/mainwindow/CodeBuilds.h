#pragma once

// The code page as the 2D run's builds use it: a robot's sources, the build
// manager set up, a build's message placed; the code page is the one that
// answers.

#include <QString>
#include <QStringList>

namespace studio {

class CodeBuilds
{
public:
    virtual ~CodeBuilds() = default;

    // A robot's sources, the build manager set up for it, a build's message
    // shown at its line.
    virtual QStringList robotBuildSources(int robotId) const = 0;
    virtual void prepareBuildManager(int robotId) = 0;
    virtual void resolveBuildDiagnostic(const QString &output) = 0;
};

} // namespace studio
