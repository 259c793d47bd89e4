/*
 * Turns a failed readiness check or flush of a blocks editor into text for the user, with a
 * fallback when no reason came.
 */
#include "mainwindow/build/BlocksReadiness.h"

#include "core/Localization.h"
#include "web/BlocksEditor.h"

namespace studio {

QString blocksNotReadyText(BlocksEditor *editor)
{
    QString error;
    if (editor->isReady() && editor->flush(&error, 2500))
        return {};
    return error.isEmpty() ? Localization::tr("Блочный редактор ещё открывается. Дождись появления рабочего поля.")
                           : error;
}

} // namespace studio
