#pragma once

// studio::QueltaFirmwareDialog: the modal dialog that checks the firmware of
// a Quelta controller on USB serial against the server's and installs it.
// It cannot be closed while the firmware is being written, and offers the
// installation only for an update the bridge verified.

#include <QDialog>
#include <QJsonObject>

#include <functional>

class QDialogButtonBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace studio {

class Prompts;
class QueltaConnection;

class QueltaFirmwareDialog : public QDialog
{
public:
    explicit QueltaFirmwareDialog(QueltaConnection *connection, QWidget *parent = nullptr);

    bool isInstalling() const { return installing; }
    void reject() override;
    // Starts a check unless one runs; the dialog does it once it is shown.
    void startCheck();

private:
    void buildWidgets();
    // Locks the dialog and writes the checked firmware.
    void startInstall();
    // Handlers of the connection's firmware signals and of a lost link.
    void showStage(const QJsonObject &event);
    void showCheckResult(const QJsonObject &update);
    void showInstalled(const QJsonObject &update);
    void noteConnected(bool connected);
    void showStatus(const QString &text);
    void fitLabel();
    void setProgress(int percent);
    void stopBusy();
    bool usbOpen() const;

    QueltaConnection *connection;
    bool installing = false;
    bool checking = false;
    QJsonObject firmwareInfo;
    QLabel *status = nullptr;
    QProgressBar *bar = nullptr;
    QDialogButtonBox *buttons = nullptr;
    QPushButton *closeButton = nullptr;
    QPushButton *installButton = nullptr;
};

// The firmware command: refuses without the brand-controller component,
// while the link is busy, or off USB serial; without a link it opens the
// connection dialog first (`openConnection`); then runs the dialog modally.
void checkQueltaFirmware(QWidget *parent, QueltaConnection &connection, Prompts &prompts, bool componentInstalled,
                         const QString &installHint, const std::function<void()> &openConnection);

} // namespace studio
