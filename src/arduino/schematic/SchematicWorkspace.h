// The schematic page: a linked viewer of schematics derived from a circuit
// or a robot's wiring, or the stand-alone editor with its file, undo history
// and component catalogue.
#pragma once

#include "arduino/schematic/SchematicDocument.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace studio {
class Prompts;
}

namespace studio::arduino {

class SchematicLayout;

class SchematicWorkspace : public QWidget
{
    Q_OBJECT

public:
    SchematicWorkspace(bool linked, QWidget *parent);
    ~SchematicWorkspace() override;

    SchematicDocument document() const;
    void setLightTheme(bool light);
    void showDocument(const SchematicDocument &doc);
    bool editDocument(const SchematicDocument &doc, std::function<void()> onReturn);
    bool openFile(const QString &path);
    bool saveDocument(bool saveAs);
    bool maybeSave();
    // Message boxes, file and input dialogs go through this; null restores
    // the real dialogs.
    void setPrompts(Prompts *prompts);
    // Diagnostics: exact layouts made so far, and the drawing on the paper
    // (the exact layout, or a dragged part's preview).
    int layoutCount() const;
    const SchematicLayout *drawing() const;

    struct Impl;

signals:
    void copyRequested();

private:
    std::unique_ptr<Impl> d;
};

} // namespace studio::arduino
