#pragma once

// studio::Ev3Link: what the code commands need of the window's EV3 link
// (open over USB or Bluetooth, check, run, stop, upload). The window's link
// is an Ev3ConnectionLink over its studio::EV3Connection; tests may give a
// scripted one through MainWindow::setEv3Link.

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

namespace studio {

class Ev3Link : public QObject
{
    Q_OBJECT
public:
    enum Transport { None = 0, Usb = 1, Bluetooth = 2 };

    using QObject::QObject;
    ~Ev3Link() override;

    virtual bool isConnected() const = 0;
    virtual int transport() const = 0;
    // "EV3 · USB", "EV3 · Bluetooth · port" while open.
    virtual QString connectionLabel() const = 0;
    virtual QString lastError() const = 0;

    virtual QStringList findUsbDevices() = 0;
    virtual QStringList bluetoothPorts() = 0;
    virtual bool connectUsb(const QString &device) = 0;
    virtual bool connectBluetooth(const QString &port) = 0;
    // Volts, or a negative value when the reply is missing or implausible.
    virtual double batteryVoltage() = 0;
    virtual void close() = 0;

    // The brick path of the last uploaded program; empty before any upload.
    virtual QString lastProgramPath() const = 0;
    virtual bool runProgram(const QString &brickPath) = 0;
    virtual bool stopProgram() = 0;
    // The built program with its files (relative name -> absolute path).
    virtual bool uploadNative(const QString &programFile, const QString &name, const QMap<QString, QString> &files) = 0;
    // A bytecode image into the brick project folder of projectName.
    virtual bool uploadRbf(const QByteArray &image, const QString &projectName);

signals:
    void connectionChanged(bool connected);
    void log(const QString &text);
};

class EV3Connection;

// The window's link: a studio::EV3Connection, made as the link's child.
class Ev3ConnectionLink : public Ev3Link
{
    Q_OBJECT
public:
    explicit Ev3ConnectionLink(QObject *parent = nullptr);

    EV3Connection *connection() const { return link; }

    bool isConnected() const override;
    int transport() const override;
    QString connectionLabel() const override;
    QString lastError() const override;
    QStringList findUsbDevices() override;
    QStringList bluetoothPorts() override;
    bool connectUsb(const QString &device) override;
    bool connectBluetooth(const QString &port) override;
    double batteryVoltage() override;
    void close() override;
    QString lastProgramPath() const override;
    bool runProgram(const QString &brickPath) override;
    bool stopProgram() override;
    bool uploadNative(const QString &programFile, const QString &name, const QMap<QString, QString> &files) override;
    bool uploadRbf(const QByteArray &image, const QString &projectName) override;

private:
    EV3Connection *link;
};

// A link that never finds a brick.
class NoBrickEv3Link : public Ev3Link
{
    Q_OBJECT
public:
    using Ev3Link::Ev3Link;

    bool isConnected() const override { return false; }
    int transport() const override { return None; }
    QString connectionLabel() const override { return {}; }
    QString lastError() const override { return error; }
    QStringList findUsbDevices() override { return {}; }
    QStringList bluetoothPorts() override { return {}; }
    bool connectUsb(const QString &device) override;
    bool connectBluetooth(const QString &port) override;
    double batteryVoltage() override { return -1; }
    void close() override {}
    QString lastProgramPath() const override { return {}; }
    bool runProgram(const QString &) override { return false; }
    bool stopProgram() override { return false; }
    bool uploadNative(const QString &, const QString &, const QMap<QString, QString> &) override;

private:
    QString error;
};

} // namespace studio
