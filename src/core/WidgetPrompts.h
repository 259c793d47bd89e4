/*
 * Lets callers that know only the Prompts interface open real modal dialogs; a call blocks until
 * its dialog is closed, and the class adds no state of its own.
 */
#pragma once

#include "core/Prompts.h"

namespace studio {

// The real dialogs: QMessageBox, QFileDialog, QInputDialog, QColorDialog.
class WidgetPrompts : public Prompts
{
public:
    Button message(QWidget *parent, const Request &request) override;
    // Position in the request's choices, or -1 without a choice.
    int choose(QWidget *parent, const Request &request) override;
    QString openFileName(QWidget *parent, const Request &request) override;
    QStringList openFileNames(QWidget *parent, const Request &request) override;
    QString saveFileName(QWidget *parent, const Request &request) override;
    SaveChoice saveFileChoice(QWidget *parent, const Request &request) override;
    QString existingDirectory(QWidget *parent, const Request &request) override;
    // Empty optional after a cancel, unlike an accepted empty text.
    std::optional<QString> text(QWidget *parent, const Request &request) override;
    std::optional<QString> item(QWidget *parent, const Request &request) override;
    std::optional<unsigned> color(QWidget *parent, const Request &request) override;
};

} // namespace studio
