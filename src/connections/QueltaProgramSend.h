#pragma once

// The checks that turn a Quelta program into a pending send: a block
// program's generated Python (check, compile-only, name), a Python text
// program read from its file, and the T2 debugger's play script. Each gives
// the request to hand to showQueltaConnectionDialog, or nothing after it has
// told the user why.

#include "connections/QueltaConnectionDialog.h"

#include <optional>

class QWidget;

namespace studio {

class Prompts;
class PythonRunner;

struct QueltaSendChecks
{
    PythonRunner *runner = nullptr;
    Prompts *prompts = nullptr;
    QWidget *parent = nullptr;
    QueltaSendReport report;
    // The window's status label.
    std::function<void(const QString &text)> statusLabel;
};

// `mode` 0 checks only (the Compile command), 1 uploads, 2 runs.
std::optional<QueltaSendRequest> prepareQueltaBlocksSend(const QueltaSendChecks &checks, int mode, const QString &path,
                                                         const QString &fileName, const QString &controller,
                                                         const QString &source);

// A Python text program to run on the controller, read from `path`.
std::optional<QueltaSendRequest> prepareQueltaPythonRun(const QueltaSendChecks &checks, const QString &path,
                                                        const QString &controller);

// The T2 builder's play script: accepted only with its header line.
bool isT2PlayScript(const QString &script);
std::optional<QueltaSendRequest> prepareT2PlayRun(const QueltaSendChecks &checks, const QString &path,
                                                  const QString &script, const QString &builderError);

} // namespace studio
