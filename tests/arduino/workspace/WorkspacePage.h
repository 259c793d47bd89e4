// A shown circuit workspace with its circuit view, for tests that drive the
// page with real mouse and key events.
#pragma once

#include "arduino/workspace/CircuitWorkspace.h"
#include "arduino/workspace/DiagramView.h"
#include "arduino/workspace/SceneItems.h"

#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTest>

namespace kvtest {

struct Page
{
    studio::arduino::CircuitWorkspace workspace;
    Page()
    {
        workspace.resize(1200, 800);
        workspace.show();
        // A failed check inside a constructor or helper is recorded and leaves that function; the
        // calling test function goes on.
        QVERIFY2(QTest::qWaitForWindowExposed(&workspace), "workspace not shown");
    }
    studio::arduino::DiagramView *view()
    {
        return workspace.findChild<studio::arduino::DiagramView *>(QStringLiteral("circuitView"));
    }
    QWidget *viewport() { return view()->viewport(); }
    QString status() { return workspace.findChild<QLabel *>(QStringLiteral("circuitStatus"))->text(); }
    void showCircuit()
    {
        workspace.findChild<QTabWidget *>(QStringLiteral("arduinoSectionTabs"))->setCurrentIndex(1);
        // Back to a scale of 1 and a known centre, so scene distances equal pixels and points
        // around (200, 100) lie inside the viewport for the mouse events.
        view()->resetTransform();
        view()->centerOn(200, 100);
    }
    QPoint at(QPointF scene) { return view()->mapFromScene(scene); }
    void load(const studio::arduino::CircuitDocument &document) { QVERIFY(workspace.replaceDocument(document)); }
    QStringList titles()
    {
        const auto labels = workspace.findChildren<QLabel *>();
        QStringList texts;
        for (QLabel *label : labels)
            texts << label->text();
        return texts;
    }
    template <typename Item> Item *item(const QString &id)
    {
        // The scene mixes several item classes, so the cast filters first and the id is compared
        // after it. Null when no item of that class has the id.
        for (QGraphicsItem *graphic : view()->scene()->items())
            if (auto *found = dynamic_cast<Item *>(graphic); found && found->id == id)
                return found;
        return nullptr;
    }
    void select(const QString &id)
    {
        // Goes by the identity stored in the item's data rather than by class, so each item that
        // carries the id becomes selected, whatever its type.
        view()->scene()->clearSelection();
        for (QGraphicsItem *graphic : view()->scene()->items())
            if (graphic->data(studio::arduino::ItemIdentity).toString() == id)
                graphic->setSelected(true);
    }
    // A left drag through the view: press, moves in steps, release.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mousePress(viewport(), Qt::LeftButton, modifiers, at(from));
        // Four equal steps: a drag from x = 0 to x = 100 passes 25, 50, 75 and 100. The extra move
        // that follows repeats the end point with the modifiers, so the last position before the
        // release is seen with them.
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(viewport(), at(from + (to - from) * (i / 4.0)));
        move(to, modifiers);
        QTest::mouseRelease(viewport(), Qt::LeftButton, modifiers, at(to));
    }
    // A move event that carries keyboard modifiers, which QTest::mouseMove does not.
    void move(QPointF to, Qt::KeyboardModifiers modifiers)
    {
        const QPoint p = at(to);
        // In a move event no button is the cause, so the held left button goes in the second
        // argument, the state of the buttons. sendEvent delivers it before it returns.
        QMouseEvent event(QEvent::MouseMove, QPointF(p), viewport()->mapToGlobal(QPointF(p)), Qt::NoButton,
                          Qt::LeftButton, modifiers);
        QApplication::sendEvent(viewport(), &event);
    }
};

} // namespace kvtest
