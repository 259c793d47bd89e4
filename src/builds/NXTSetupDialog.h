#pragma once

// The NXT brick window: every operation runs the outside brick utility
// (NeXTTool) once per argument and judges it by exit status and output.
// This installation delivers no utility, so the operation buttons start
// disabled; tests enable them through enableOperationsForTests.

#include <QDialog>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QPointer>
#include <QTemporaryDir>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace studio {

class Clock;
class Prompts;

// The utility's output says the operation failed.
bool outputReportsFailure(const QString &text);

// The NBC compiler of the NXT builds, exactly as findNbcCompiler finds it.
QString nbcCompilerPath(QString *errorText);

class NXTSetupDialog : public QDialog
{
    Q_OBJECT

public:
    // The clock times each run of the utility (30 s, 180 s for the firmware).
    NXTSetupDialog(QWidget *parent, const QString &programPath, const QString &nxtRoot, Prompts &prompts, Clock &clock);
    ~NXTSetupDialog() override;

    bool firmwareChecked = false;
    bool enhancedFirmware = false;

    void reject() override;

    // Tests only: the buttons as if a utility were installed.
    void enableOperationsForTests();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Steps of the constructor: the intro, the USB address and the output
    // pane; the tool process's signals; a button per operation.
    void buildIntro(QVBoxLayout *layout);
    void watchProcess();
    void buildOperations(QVBoxLayout *layout);
    void runTool(const QStringList &arguments, bool longOperation = false, const QString &workingDirectory = QString());
    void runNextArgument();
    void sendFile(const QString &source, const QString &argumentPrefix, bool firmware);
    void append(const QString &text);
    void setOperationsEnabled(bool enabled);
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void installFirmware();
    void uploadProgram();
    void uploadResource();
    void startProgram();
    void backUp();

    QProcess process;
    QPlainTextEdit *output = nullptr;
    QLineEdit *resource = nullptr;
    QList<QPushButton *> buttons;
    QString nxtRoot;
    QString backupDirectory;
    QString workingDirectory;
    QString toolPath;
    QTemporaryDir tempDir;
    QStringList queue;
    bool longOperation = false;
    QString outputText;
    QString currentArgument;
    // Holds the time limit of the current run; deleting it drops the limit.
    QPointer<QObject> runLimit;
    QString programPath;
    Prompts &prompts;
    Clock &clock;
};

} // namespace studio
