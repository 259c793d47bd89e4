#include "core/Clock.h"
#include "core/DesktopTestBuild.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/ProfileMigration.h"
#include "core/RussianTranslation.h"
#include "core/SettingsWheelFilter.h"
#include "core/Startup.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/OwnershipNotice.h"
#include "core/WidgetPrompts.h"
#include "projects/ProgramKinds.h"
#include "simulation/PlatformSensorModels.h"
#include "simulation/RobotCommands.h"
#include "tasks/CompetitionRules.h"
#include "world/SensorModels.h"
#include "web/BlocksEditor.h"
#include "world/Services.h"

#include "arduino/components/ComponentDefinition.h"
#include "arduino/sketch/UnoWiring.h"
#include "builds/BuildManager.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDebug>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

int prepareDesktop()
{
    return studio::runDesktopTestBuild<studio::BuildManager>();
}

// The one set of providers of the studio; each member says who fills it.
studio::Services makeServices()
{
    studio::Services services;
    // The judge with its course referee and disciplines.
    studio::installCompetitionRules(services);
    // The world's sensing with the SPIKE and Quelta readings; the robot
    // command vocabularies of each world.
    services.sensorModels = std::make_shared<studio::PlatformSensorModels>();
    services.queltaLineReader = studio::queltaLineReader;
    services.commandSetFactory = studio::robotCommandSetFactory();
    // Uno robot pin tables are checked against the Uno wiring table.
    services.unoPinResolver = studio::arduino::resolveUnoPins;
    // Every visual document passes the blocks editor's one check.
    services.visualDocumentCheck = [](QJsonObject &document, QString *error) {
        return studio::BlocksEditor::normalizeDocument(document, error);
    };
    // Board rows of the new-project dialog come from the circuit catalogue.
    services.circuitComponentTitle = [](const QString &type) {
        const auto *definition = studio::arduino::componentDefinition(type);
        return definition ? definition->title : QString();
    };
    services.clock = std::make_shared<studio::SystemClock>();
    services.prompts = std::make_shared<studio::WidgetPrompts>();
    return services;
}

bool hasAny(const QStringList &arguments, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (arguments.contains(QLatin1String(name)))
            return true;
    }
    return false;
}

// Commands that end before the window: an installation check, the desktop
// test build and the profile migration. Empty when the studio starts.
std::optional<int> runEarlyCommand(const QStringList &arguments)
{
    if (arguments.size() == 2 && arguments.at(1) == QLatin1String("--check-installation"))
        return QGuiApplication::platformName().isEmpty() ? 1 : 0;
    if (arguments.contains(QLatin1String("--prepare-desktop")))
        return prepareDesktop();

    if (!hasAny(arguments, {"--version", "-v", "--help", "--screenshot"})) {
        const QStringList problems = studio::migrateProfile();
        if (arguments.contains(QLatin1String("--migrate-profile")))
            return problems.isEmpty() ? 0 : 2;
        if (!problems.isEmpty())
            qWarning().noquote() << "Profile migration:" << problems.join(QStringLiteral("; "));
    }
    return std::nullopt;
}

// The installer's language; Qt's own texts translated too.
void installLanguage(QApplication &app)
{
    studio::applyInstallerLanguage(studio::installationDirectory());
    if (studio::Localization::currentLanguage() != QLatin1String("en"))
        studio::RussianTranslation::install();
    if (!studio::Localization::messages().isEmpty())
        QCoreApplication::installTranslator(new studio::Localization::Translator(&app));
}

struct StartOptions
{
    QCommandLineOption arduino;
    QCommandLineOption screenshot;
};

StartOptions startOptions()
{
    return {QCommandLineOption(QStringLiteral("arduino"), studio::Localization::tr("Открыть раздел Arduino — схемы")),
            QCommandLineOption(QStringLiteral("screenshot"),
                               studio::Localization::tr("Сохранить снимок окна и закрыть"), QStringLiteral("file"))};
}

void describeCommandLine(QCommandLineParser &parser, const StartOptions &options)
{
    parser.setApplicationDescription(studio::Localization::tr("Kelvaris — программирование роботов"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("project"),
                                 studio::Localization::tr("Проект .kelvaris или Arduino-схема .kvcircuit"));
    parser.addOption(options.arduino);
    parser.addOption(options.screenshot);
}

// The Arduino section and the project named on the command line. The project
// opens once the event loop runs, so a question or warning it shows never
// holds up start-up or the screenshot.
void openStartDocuments(studio::MainWindow &window, const QCommandLineParser &parser, const StartOptions &options)
{
    if (parser.isSet(options.arduino))
        window.arduinoPage().openArduinoWorkspace(QString(), 0);
    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty()) {
        const QString project = positional.first();
        QTimer::singleShot(0, &window, [&window, project] { window.project().openProject(project); });
    }
}

void scheduleScreenshot(QApplication &app, studio::MainWindow &window, const QString &file)
{
    QTimer::singleShot(1200, &app, [&window, file] {
        // The mode ends with 0 whether or not the picture could be saved.
        studio::saveWidgetScreenshot(&window, file);
        QCoreApplication::exit(0);
    });
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt's own widget dialogs, so that their texts can be translated.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    studio::SettingsWheelFilter wheelFilter;
    app.installEventFilter(&wheelFilter);
    studio::setApplicationIdentity();

    if (const std::optional<int> code = runEarlyCommand(QCoreApplication::arguments()))
        return *code;
    installLanguage(app);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/kelvaris.ico")));

    QCommandLineParser parser;
    const StartOptions options = startOptions();
    describeCommandLine(parser, options);
    parser.process(app);

    const bool screenshot = parser.isSet(options.screenshot);
    const studio::Services services = makeServices();
    studio::MainWindow window(services, nullptr, !screenshot);
    // Destroyed before the window it watches.
    studio::OwnershipNotice notice(&window, studio::OwnershipNotice::builtInDigests());
    window.show();
    openStartDocuments(window, parser, options);
    if (screenshot)
        scheduleScreenshot(app, window, parser.value(options.screenshot));
    return QApplication::exec();
}
