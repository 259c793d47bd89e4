#pragma once

// The builds and uploads of the robots' programs as the other controllers
// ask for them; the build controller is the one that answers.

#include "core/ProgramLanguage.h"

class QByteArray;
class QJsonObject;
class QJsonValue;
class QMenu;
class QString;

namespace studio {

class BlocksEditor;

class ProgramBuilding
{
public:
    virtual ~ProgramBuilding() = default;
    // The language the visual editor on show uploads in.
    virtual ProgramLanguage visualUploadLanguage() const = 0;
    virtual ProgramLanguage ev3VisualUploadLanguage() const = 0;
    // A null editor builds the program on show.
    virtual void buildVexProgram(bool upload, BlocksEditor *editor) = 0;
    virtual void buildT2C(bool upload, BlocksEditor *editor) = 0;
    virtual void buildEv3Visual(BlocksEditor *editor) = 0;
    // The EV3 Python program at path, its text read by the code page; an
    // empty path builds nothing.
    virtual void buildEv3Python(const QString &path, const QString &text, bool upload) = 0;
    virtual void buildNxcFor2D(bool upload) = 0;
    // True when the program was built (and sent) without the build manager.
    virtual bool buildEv3Cpp(const QString &file, const QString &baseName, int robotId, bool upload) = 0;
    virtual void uploadEv3Vm(const QByteArray &bytecode, const QString &name) = 0;
    virtual void show3DModel() = 0;
    // The program on show becomes a field robot's (or the 3D model's) program.
    virtual void assignProgramToRobot(bool to3D) = 0;
    virtual void showVisualUploadMenu() = 0;
    // The VEX blocks of a document for the robot, into *reply.
    virtual void provideVexBlocks(const QJsonObject &document, const QJsonObject &robot, QJsonValue *reply) = 0;
    // Asks which VEX IQ 2 brain is connected; the answer comes later.
    virtual void probeVexBrain() = 0;
    // The VEX IQ 2 brain the last probe or upload reported, as the link controls name it (empty when none).
    virtual QString vexDeviceLabel() const = 0;
    // The upload button's menus: the VEX slots, the EV3 and the Quelta blocks languages.
    virtual QMenu *vexUploadSlotsMenu() = 0;
    virtual QMenu *updateEv3VisualUploadLanguages() = 0;
    virtual QMenu *updateT2VisualUploadLanguages() = 0;
    // The 2D page comes forward with the program on show.
    virtual void show2DSimulation() = 0;
    // A built EV3 image written; false, with a warning, when it was not.
    virtual bool saveEv3Program(const QByteArray &bytes, const QString &path) = 0;
};

} // namespace studio
