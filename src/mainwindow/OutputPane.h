#pragma once

// The code page's output pane as the other controllers write to it; the
// code page is the one that answers.

class QPlainTextEdit;
class QString;

namespace studio {

class OutputPane
{
public:
    virtual ~OutputPane() = default;
    virtual void appendOutput(const QString &text) = 0;
    // The output views show their end once this turn of the event loop is over.
    virtual void scheduleOutputEnd() = 0;
    virtual void clearOutput() = 0;
    // Lines of a run's programs put in at the end in one edit.
    virtual void appendOutputLines(const QString &lines) = 0;
    virtual bool hasOutputPane() const = 0;
    // Whether view shows the pane's own text.
    virtual bool outputShownIn(const QPlainTextEdit *view) const = 0;
};

} // namespace studio
