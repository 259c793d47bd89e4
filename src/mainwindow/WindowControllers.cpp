/*
 * Runs the window's controllers from one list, so the order of the add and addAdapter calls
 * decides who is stopped and asked first. isBusy and mayClose return at the first deciding answer,
 * leaving later controllers uncalled.
 */
#include "mainwindow/WindowControllers.h"

#include <QStringList>

namespace studio {

void WindowControllers::add(const QString &name, WindowController *controller)
{
    Q_ASSERT(controller);
    entries.push_back({name, controller});
}

FunctionController &WindowControllers::addAdapter(const QString &name)
{
    adapters.push_back(std::make_unique<FunctionController>());
    // The entry borrows the pointer that adapters owns; the unique_ptr keeps its address valid
    // when the vector grows.
    entries.push_back({name, adapters.back().get()});
    return *adapters.back();
}

void WindowControllers::stopAll()
{
    for (const Entry &entry : entries)
        entry.controller->stop();
}

bool WindowControllers::isBusy() const
{
    for (const Entry &entry : entries) {
        if (entry.controller->isBusy())
            return true;
    }
    return false;
}

bool WindowControllers::mayClose()
{
    for (const Entry &entry : entries) {
        if (!entry.controller->mayClose())
            return false;
    }
    return true;
}

QStringList WindowControllers::names() const
{
    QStringList list;
    for (const Entry &entry : entries)
        list.append(entry.name);
    return list;
}

// With duplicate names the earliest entry wins; an unknown name gives null.
WindowController *WindowControllers::find(const QString &name) const
{
    for (const Entry &entry : entries) {
        if (entry.name == name)
            return entry.controller;
    }
    return nullptr;
}

} // namespace studio
