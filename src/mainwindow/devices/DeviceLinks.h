#pragma once

// studio::DeviceLinks: the window's links to real robots. It owns the EV3
// link (the connection worker, the connection dialog and the brick menu's
// commands) and registers its actions with the window's registry. It knows
// the window only through the services, the dialog parent and the host
// functions it is given.

#include "mainwindow/WindowController.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QWidget;

namespace studio {

class ActionRegistry;
class EV3Connection;
class Ev3Link;
class Prompts;

// What the links ask of the rest of the window.
struct DeviceLinksHost
{
    std::function<void(const QString &)> appendOutput;   // the output pane
    std::function<void(const QString &)> setStatusText;  // the status label
    std::function<void()> updateCodeActions;
    // After the EV3 link opened or closed (the status label already says so).
    std::function<void(bool connected, const QString &label)> ev3ConnectionChanged;
    std::function<bool(const QString &file, const QString &name)> uploadToEv3;
    // The whole window's busy state (builds, runs, links).
    std::function<bool()> isBusy;
};

struct DeviceLinksState
{
    Ev3Link *ev3Link = nullptr;             // a child of the controller
    EV3Connection *ev3Connection = nullptr; // behind the window's own link; null for a scripted one
    bool ev3Connecting = false;
    qint64 ev3ConnectAttempt = 0; // a stop while connecting makes the running attempt stale
};

class DeviceLinks : public QObject, public WindowController
{
    Q_OBJECT
public:
    // dialogParent parents the dialogs and the actions (so the window finds
    // them by object name).
    DeviceLinks(Prompts &prompts, QWidget *dialogParent, DeviceLinksHost host, QObject *parent = nullptr);
    ~DeviceLinks() override;

    // The links' menu actions, registered under the page "deviceLinks".
    void registerActions(ActionRegistry &registry);

    // The EV3 link; the controller takes ownership of a new one.
    void setEv3Link(Ev3Link *link);
    Ev3Link *ev3LinkObject() const;
    EV3Connection *ev3Connection() const;

    // Runs the continuation once the EV3 link is open: at once when it is,
    // else after an automatic attempt (on a worker thread for the window's
    // own link) and, when that fails, the connection dialog.
    void continueWithEv3(const std::function<void()> &continuation);
    // usbDevices: the bricks an automatic attempt found, listed instead of a
    // fresh scan the first time; null for a scan.
    void showEv3ConnectionDialog(const QStringList *usbDevices);

    // The EV3 brick menu.
    void uploadEv3ElfFile();
    void stopEv3Program();
    void readEv3Output();
    void showEv3BatteryVoltage();

    // WindowController: a stop makes a running connection attempt stale.
    void stop() override;
    bool isBusy() const override;

    DeviceLinksState &state() { return linkState; }
    const DeviceLinksState &state() const { return linkState; }

private:
    Prompts &prompts;
    QWidget *dialogParent;
    DeviceLinksHost host;
    DeviceLinksState linkState;
};

// The endpoint an EV3 device picker stands for: a typed name wins over the
// list once it differs from the current entry's label.
QString selectedEndpoint(const QComboBox *box);

} // namespace studio
