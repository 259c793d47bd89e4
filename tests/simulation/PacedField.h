#pragma once

// Field time that follows a robot program instead of the wall clock, for
// tests that run a built program against their own command server. Every
// "time" the program asks moves its world one step first: the runtime's
// waits poll the time, so a wait lasts as many steps as it asks for however
// slowly a loaded machine runs the program, and nothing on the field moves
// between its other commands.

#include "simulation/RobotCommands.h"
#include "simulation/SimulationServer.h"
#include "world/Services.h"
#include "world/World.h"

#include <memory>

namespace fixture {

class PacedCommands : public studio::RobotCommands
{
public:
    PacedCommands(studio::World &world, double step)
        : RobotCommands(world)
        , m_step(step)
    {}

    QVariant callCommand(int robotId, const QString &name, const QStringList &arguments, QString *error) override
    {
        if (name == QLatin1String("time"))
            world().advance(m_step);
        return RobotCommands::callCommand(robotId, name, arguments, error);
    }

private:
    double m_step;
};

// The services with worlds paced by their programs, `step` seconds a "time".
inline studio::Services pacedServices(studio::Services services, double step)
{
    services.commandSetFactory = [step](studio::World &world) -> std::unique_ptr<studio::CommandSet> {
        auto commands = std::make_unique<PacedCommands>(world, step);
        commands->routeToOwnVocabularies();
        return commands;
    };
    return services;
}

// Makes every "time" of the server's programs reach its world's command set.
// False for a world not made with pacedServices.
inline bool paceByPrograms(studio::SimulationServer &server)
{
    server.answerTimeApart(false);
    return dynamic_cast<PacedCommands *>(&server.commands()) != nullptr;
}

} // namespace fixture
