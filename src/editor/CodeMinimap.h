#pragma once

#include <QWidget>

namespace studio {

class CodeEditor;

// The overview strip over the editor's right edge: every line as tiny cells
// in the highlighter's colours, the visible part as a band; press and drag scroll.
class CodeMinimap : public QWidget
{
public:
    explicit CodeMinimap(CodeEditor *editor);

    double lineScale() const;
    double lineY(int line) const;
    int lineAt(double y) const;
    int firstVisibleLine() const;
    int visibleLineCount() const;
    int grabOffsetLines() const { return grabOffset; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void scrollToLine(int line);

    CodeEditor *editor;
    int grabOffset = 0;
};

} // namespace studio
