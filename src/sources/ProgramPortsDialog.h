#pragma once
// "Настроить порты…": the pin names of an Arduino sketch in a table, saved
// into the sketch's pin block; every other program hands over to the
// robot's devices-and-ports command.

#include "sources/PortNamesRecord.h"

#include <QDialog>
#include <QJsonObject>
#include <QPointer>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QTableWidget;

namespace studio {

// What the command needs of the main window (its thin member
// configureProgramPorts fills this in and calls configureProgramPorts below).
class ProgramPortsWindow
{
public:
    virtual ~ProgramPortsWindow() = default;
    virtual QWidget *dialogParent() = 0;
    // The code page shows its editor tabs (not the visual editor) and the
    // current tab is a code editor: that editor; else none.
    virtual QPlainTextEdit *currentCodeEditor() = 0;
    virtual bool showsCodePage() = 0;
    virtual bool isVisualEditorActive() = 0;
    virtual bool currentTabIsBlocksEditor() = 0;
    virtual bool hasCurrentDiagramEditor() = 0;
    virtual QJsonObject robotProfileForProgram(QPlainTextEdit *editor) = 0;
    virtual void configurePorts() = 0;
    // The Arduino workspace when it is the page shown with its sketch page
    // active: its "arduinoSources" tab widget (may be none) and board key.
    virtual bool arduinoSketchPageActive(QWidget **workspace, QString *board) = 0;
    // Sets the highlighted names of a code editor (the studio's CodeEditor).
    virtual void setEditorPortNames(QPlainTextEdit *editor, const QStringList &names) = 0;
};

class ProgramPortsDialog : public QDialog
{
    Q_OBJECT

public:
    ProgramPortsDialog(QWidget *parent, QPlainTextEdit *editor, const QList<PortRow> &rows, const QString &title,
                       std::function<void(const QStringList &)> setPortNames);

    QTableWidget *table() const { return m_table; }
    QLabel *messageLabel() const { return m_message; }
    void save();

private:
    QPointer<QPlainTextEdit> m_editor;
    QList<PortRow> m_rows;
    QString m_source;
    std::function<void(const QStringList &)> m_setPortNames;
    QTableWidget *m_table = nullptr;
    QLabel *m_message = nullptr;
};

// The command's slot body: hand-over, finding the sketch, the modal dialog.
void configureProgramPorts(ProgramPortsWindow &window);

} // namespace studio
