#pragma once
// A grid of controller ports (or board pins) beside the list of devices: the
// user picks a device and a port to move it there, or swaps two devices. The
// widget keeps a working copy only; every move goes to its owner first.

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace studio {

class PortMapWidget : public QWidget
{
    // No signals or slots of its own; the meta-object lets owners find it.
    Q_OBJECT

public:
    struct Port
    {
        QString id;
        QString label;
        QString group;
    };

    struct Device
    {
        QString title;
        QString port;
        QStringList allowedPorts;
    };

    // (moved device, device that held the port or -1, new port); runs while
    // `devices` still hold the old ports.
    using ApplyCallback = std::function<void(int deviceIndex, int otherDeviceIndex, const QString &port)>;

    // One port of a dialog's port map: its state lives in the dialog.
    struct Binding
    {
        Port port;
        std::function<QJsonObject()> read;
        std::function<void(const QJsonObject &)> write;
        std::function<bool(const QJsonObject &)> accepts;
    };

    explicit PortMapWidget(QWidget *parent = nullptr);
    ~PortMapWidget() override;

    void load(QList<Port> ports, QList<Device> devices, ApplyCallback apply, const QString &selectedPort);
    void loadPins(const QList<std::pair<QString, QComboBox *>> &pins);

    // The two lines of a port button as it draws them, each elided to the
    // button's width.
    static QStringList shownPortLines(const QPushButton *button);
    // The tab pair "Подключения" (a port map over the bindings) and "Типы и
    // имена" (the page), inserted at the top of the layout.
    static void addTab(QVBoxLayout &layout, QWidget *page, QList<Binding> bindings, const QString &selectedPort);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void portClicked(const QString &id);
    void assignPort(const QString &id);
    int deviceAtPort(const QString &id) const;
    QString portLabel(const QString &id) const;
    int selectedRow() const;

    QHBoxLayout *row = nullptr;
    QWidget *portsHost = nullptr;
    QVBoxLayout *portsLayout = nullptr;
    QListWidget *deviceList = nullptr;
    QLabel *hintLabel = nullptr;
    QPushButton *swapButton = nullptr;
    QList<Port> ports;
    QList<Device> devices;
    QList<QPushButton *> portButtons;
    QString pendingPort;
    ApplyCallback apply;
    // Group boxes taken out by a reload; deleted later, since a click callback
    // of one of their buttons may still be running.
    QList<QPointer<QWidget>> retired;
    quint64 loads = 0;
};

} // namespace studio
