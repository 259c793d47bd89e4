#pragma once

#include "editor/CodeEditor.h"

#include <QWidget>

namespace studio {

// The line-number strip left of the text; it paints through the editor.
class CodeGutter : public QWidget
{
public:
    explicit CodeGutter(CodeEditor *owner)
        : QWidget(owner)
        , editor(owner)
    {
        setObjectName(QStringLiteral("editorGutter"));
        // It fills what it paints, so the editor beneath is not repainted with it.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    QSize sizeHint() const override { return {editor->gutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent *event) override { editor->paintGutter(event); }

private:
    CodeEditor *editor;
};

} // namespace studio
