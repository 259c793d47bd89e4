#pragma once

// The SPIKE side of the studio's window: the hub dialog (transport, scan,
// connect, program slot), the texts of the bridge's results and the start of
// a program on the connected hub.

#include <QDialog>
#include <QJsonObject>
#include <QString>

#include <functional>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace studio {

class SpikeConnection;

// "SPIKE Prime · Pybricks": the hub's product name (or model) and firmware.
QString spikeHubDescription(const QJsonObject &hub);

class SpikeHubDialog : public QDialog
{
public:
    explicit SpikeHubDialog(SpikeConnection *connection, QWidget *parent = nullptr);
    ~SpikeHubDialog() override;

    QString transport() const;
    int slot() const;
    void scan();

private:
    void refreshHint();
    void refreshControls();
    void fillPicker(const QJsonArray &devices);
    void connectHub();

    SpikeConnection *connection;
    QComboBox *transportBox = nullptr;
    QLabel *hint = nullptr;
    QComboBox *picker = nullptr;
    QLabel *information = nullptr;
    QLabel *slotLabel = nullptr;
    QSpinBox *slotBox = nullptr;
    QPushButton *scanButton = nullptr;
    QPushButton *disconnectButton = nullptr;
    QPushButton *connectButton = nullptr;
};

// Runs the dialog; true when it was accepted with a hub connected. Stores
// the transport, and the slot for LEGO firmware, in the settings then.
bool showSpikeHubDialog(QWidget *parent, SpikeConnection &connection);

// What the window shows for a finished request: a line for the output pane
// and the status bar, or a status-label text (with `uploaded` for the
// program-uploaded toast). Empty texts: nothing to show.
struct SpikeResultText
{
    QString error;
    QString status;
    bool uploaded = false;
};
SpikeResultText spikeResultText(const QString &action, const QString &error, const QJsonObject &result);

// Sends "play" or "upload" of a program to the connected hub after the
// model and firmware checks against the robot profile; false with a
// status-bar text in `refusal` when a check fails.
bool startSpikeProgram(SpikeConnection &connection, const QJsonObject &profile, const QString &programPath,
                       const QString &programText, bool play, QString *refusal);

} // namespace studio
