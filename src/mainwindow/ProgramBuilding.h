#pragma once

// The builds and uploads of block and flowchart programs as the other
// controllers ask for them; the builds' controller is the one that answers.

class QJsonObject;
class QJsonValue;
class QString;

namespace studio {

class BlocksEditor;

class ProgramBuilding
{
public:
    virtual ~ProgramBuilding() = default;
    // The program on show becomes a field robot's (or the 3D model's) program.
    virtual void assignProgramToRobot(bool to3D) = 0;
    virtual void buildVexProgram(bool upload, BlocksEditor *editor) = 0;
    virtual void buildT2C(bool upload, BlocksEditor *editor) = 0;
    virtual void buildEv3Visual(BlocksEditor *editor) = 0;
    // The language a visual program is sent to the brick in.
    virtual QString ev3VisualUploadLanguage() const = 0;
    virtual QString visualUploadLanguage() const = 0;
    virtual void showVisualUploadMenu() = 0;
    // The VEX blocks of a document for the robot, into *reply.
    virtual void provideVexBlocks(const QJsonObject &document, const QJsonObject &robot, QJsonValue *reply) = 0;
    virtual void showWaterRobots() = 0;
};

} // namespace studio
