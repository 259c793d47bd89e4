#pragma once

// The code page's editors, ports and text builds as the other controllers
// use them; the code page is the one that answers.

class QJsonObject;
class QJsonValue;
class QString;
class QTabWidget;
class QWidget;

namespace studio {

class CodeEditing
{
public:
    virtual ~CodeEditing() = default;
    virtual void updateCodeActions() = 0;
    // The controller's 3D tab of the code page is on show.
    virtual bool isController3DTabActive() const = 0;
    // The program's ports, the project's ports, and one robot's port map chosen.
    virtual void configureProgramPorts() = 0;
    virtual void configurePorts() = 0;
    virtual void applyPortMapSelection(const QString &robotId, const QString &selection) = 0;
    // The tab's program written (asCopy: under a new name, the copy's path in *copyPath); false when it was not.
    virtual bool saveProgramTab(QWidget *tab, bool asCopy, bool onlyWhenChanged, QString *copyPath) = 0;
    // The program in a text tab; false when it could not be opened.
    virtual bool openSource(const QString &path, const QString &controller) = 0;
    // A program of the 3D model's robot opened for that robot.
    virtual void openModelProgram(const QString &path, const QString &controller, const QString &robotId,
                                  const QJsonValue &water, const QJsonObject &robot) = 0;
    virtual void compile() = 0;
    virtual void upload() = 0;
    virtual void buildAndUpload(bool upload) = 0;
    virtual void stopOnDevice() = 0;
    // The code page's program tabs.
    virtual QTabWidget *editorTabs() const = 0;
    // Held while the web pages answer a request of their own.
    virtual bool &handlingBlocksRequest() = 0;
};

} // namespace studio
