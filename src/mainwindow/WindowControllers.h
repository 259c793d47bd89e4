#pragma once

// studio::WindowControllers: the window's concerns in the order the shell
// stops them, asks whether they are busy and asks them before closing.

#include "mainwindow/WindowController.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace studio {

// A concern that is still a set of the window's members, answering through
// functions over them; an empty function keeps the default answer.
class FunctionController : public WindowController
{
public:
    std::function<void()> onStop;
    std::function<bool()> onBusy;
    std::function<bool()> onMayClose;

    void stop() override
    {
        if (onStop)
            onStop();
    }
    bool isBusy() const override { return onBusy && onBusy(); }
    bool mayClose() override { return !onMayClose || onMayClose(); }
};

class WindowControllers
{
public:
    // Appends a controller that lives elsewhere (it must outlive this list).
    void add(const QString &name, WindowController *controller);
    // Appends an adapter owned by the list; returns it for its functions.
    FunctionController &addAdapter(const QString &name);

    // Every controller's stop(), in order.
    void stopAll();
    // True when any controller is busy.
    bool isBusy() const;
    // Asks each controller in order; false at the first that keeps the window open.
    bool mayClose();

    QStringList names() const;
    WindowController *find(const QString &name) const;

private:
    struct Entry
    {
        QString name;
        WindowController *controller = nullptr;
    };
    std::vector<Entry> entries;
    std::vector<std::unique_ptr<FunctionController>> adapters;
};

} // namespace studio
