#pragma once

// The code page's output pane as the other controllers write to it; the
// code page is the one that answers.

class QString;

namespace studio {

class OutputPane
{
public:
    virtual ~OutputPane() = default;
    virtual void appendOutput(const QString &text) = 0;
    // The output views show their end once this turn of the event loop is over.
    virtual void scheduleOutputEnd() = 0;
};

} // namespace studio
