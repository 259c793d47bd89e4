#pragma once

#include "core/FileWrite.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace studio {

struct DesktopTestBuildOptions
{
    int limitMs = 120000;       // the build is cancelled after this
    std::FILE *errors = stderr; // build output and the timing line
};

// The source of the test build: a VEX host program when the run-time folder
// holds the VEX host header, else an empty EV3 program.
inline QByteArray desktopTestSource(const QString &runtimeDirectory)
{
    if (QFileInfo::exists(runtimeDirectory + QStringLiteral("/vex/host/vex.h")))
        return "#include \"vex/host/vex.h\"\nint main() { vex::motor m(vex::PORT1, false); return 0; }\n";
    return "#include \"ev3.h\"\nint main() { return 0; }\n";
}

// The --prepare-desktop mode: one desktop build of a tiny program in a scratch
// folder. Returns 0 built, 1 failed, 2 scratch folder or source not written,
// 3 not finished within the limit. Manager is the build manager type: a
// QObject with static runtimeDirectory(), build(source, output, target),
// cancel(), signals output(QString) and finished(bool, QString, Target), and
// the desktop target as the first enumerator of Target.
template <class Manager> int runDesktopTestBuild(const DesktopTestBuildOptions &options = {})
{
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 2;
    const QByteArray source = desktopTestSource(Manager::runtimeDirectory());
    const QString sourcePath = scratch.filePath(QStringLiteral("prepare.cpp"));
    if (!writeScratchFileInside(scratch.path(), sourcePath, source, nullptr))
        return 2;

    Manager manager(nullptr);
    QElapsedTimer clock;
    std::FILE *errors = options.errors;
    QObject::connect(
        &manager, &Manager::output, &manager,
        [errors](const QString &text) {
            std::fputs(text.toLocal8Bit().constData(), errors);
            std::fflush(errors);
        },
        Qt::DirectConnection);
    QObject::connect(&manager, &Manager::finished, QCoreApplication::instance(), [errors, &clock](bool success) {
        std::fprintf(errors, "Desktop %lld ms\n", static_cast<long long>(clock.elapsed()));
        std::fflush(errors);
        QCoreApplication::exit(success ? 0 : 1);
    });
    const QString output = scratch.filePath(QStringLiteral("out"));
    QTimer::singleShot(0, &manager, [&manager, &clock, sourcePath, output] {
        clock.start();
        manager.build(sourcePath, output, typename Manager::Target(0));
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, QCoreApplication::instance(), [&manager] {
        // cancel() may report finished itself; the time-out status wins.
        manager.cancel();
        QCoreApplication::exit(3);
    });
    limit.start(options.limitMs);
    return QCoreApplication::exec();
}

} // namespace studio
