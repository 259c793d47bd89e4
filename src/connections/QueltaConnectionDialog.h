#pragma once

// The Quelta connection dialog: the one place where the user picks a
// transport and a device for the studio's QueltaConnection, and the road of
// a pending program send (deliver now over a suitable link, restore a lost
// Bluetooth link, or connect and deliver on acceptance). Also the delivery
// and the stop of a pending send. The owner (the main window) holds the
// pending request and the open flag and passes them in.

#include "connections/QueltaConnection.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace studio {

class Prompts;

// The one pending program send to a Quelta controller.
struct QueltaSendRequest
{
    QString path;
    QString source;
    QString controller;
    bool play = false;
    QString connectAction;
    QString fileName;
    QByteArray image;

    bool isPending() const { return !path.isEmpty(); }
    // fileName, else the file name of path.
    QString uploadFileName() const;
};

class QueltaConnectionDialog : public QDialog
{
public:
    QueltaConnectionDialog(QueltaConnection *connection, const QueltaSendRequest &request, QWidget *parent = nullptr);
    ~QueltaConnectionDialog() override;

    bool isUploadMode() const { return uploadMode; }
    void showMethods();
    void startScan(QueltaConnection::Transport transport, bool refresh);

private:
    // Steps of the constructor: the upload's file line, the page of the
    // three connection methods, the device list, the connection's signals.
    QLabel *buildUploadSource();
    QWidget *buildMethodsPage();
    QWidget *buildDevicesPage();
    void watchConnection();
    void updateButtons();
    void showDevices(const QJsonArray &devices, QueltaConnection::Transport transport);
    void connectChosen();
    bool devicesShown() const;

    QueltaConnection *connection;
    QueltaSendRequest request;
    QueltaConnection::Transport mode = QueltaConnection::USBStorage;
    bool scanning = false;
    bool connecting = false;
    bool uploadMode = false;
    QStackedWidget *pages = nullptr;
    QLabel *status = nullptr;
    QComboBox *devices = nullptr;
    QPushButton *backButton = nullptr;
    QPushButton *rescanButton = nullptr;
    QPushButton *connectButton = nullptr;
};

// What the connection dialog needs of its owner.
struct QueltaDialogHost
{
    Prompts *prompts = nullptr;
    // A status-bar text for a number of milliseconds.
    std::function<void(const QString &text, int ms)> status;
    // Sends the pending request over the open link (deliverQueltaRequest).
    std::function<void()> deliver;
    // The firmware button of the connected-controller box, offered when the
    // brand-controller component is installed and the link is USB serial.
    std::function<void()> checkFirmware;
    bool firmwareComponentInstalled = false;
};

// Opens the dialog (or delivers, or reconnects) for `pending`; `dialogOpen`
// keeps a second one from opening inside the first's event loop.
void showQueltaConnectionDialog(QWidget *parent, QueltaConnection &connection, QueltaSendRequest &pending,
                                bool &dialogOpen, const QueltaDialogHost &host);

// How a send reports: status-bar texts and lines of the output pane.
struct QueltaSendReport
{
    std::function<void(const QString &text, int ms)> status;
    std::function<void(const QString &text)> output;
};

// Takes `pending` out and sends it over the open link.
void deliverQueltaRequest(QueltaConnection &connection, QueltaSendRequest &pending, const QueltaSendReport &report);

// The Stop command: a waiting play request is cancelled (true) without a
// "stop" to the controller; otherwise the controller's program is stopped.
bool stopQueltaRequest(QueltaConnection &connection, QueltaSendRequest &pending, const QueltaSendReport &report);

} // namespace studio
