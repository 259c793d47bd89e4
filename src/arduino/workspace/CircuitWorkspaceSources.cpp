// Adding and removing sketch source files.
#include "arduino/workspace/CircuitWorkspaceImpl.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "editor/CodeEditor.h"

#include <QTabWidget>

namespace studio::arduino {

void CircuitWorkspace::Impl::addSourceFile()
{
    Prompts::Request request;
    request.kind = Prompts::Kind::Text;
    request.title = Localization::tr("Новый исходный файл");
    request.text = Localization::tr("Имя (.ino, .cpp или .h):");
    request.initial = QStringLiteral("module.h");
    const std::optional<QString> answer = prompts->text(owner, request);
    if (!answer)
        return;
    const QString name = answer->trimmed();
    if (!isValidSourceFileName(name)) {
        showStatus(QStringLiteral("Недопустимое имя исходного файла"));
        return;
    }
    if (CodeEditor *editor = sourceEditors.value(name)) {
        sourceTabs->setCurrentWidget(editor);
        return;
    }
    owner->setSourceFile(name, QString());
    if (CodeEditor *editor = sourceEditors.value(name))
        sourceTabs->setCurrentWidget(editor);
}

void CircuitWorkspace::Impl::removeSourceFile(int index)
{
    if (index < 0 || index >= sourceTabs->count())
        return;
    const QString name = sourceTabs->tabText(index);
    if (document.sources.size() <= 1) {
        showStatus(QStringLiteral("В проекте должен остаться хотя бы один исходный файл"));
        return;
    }
    if (prompts->question(owner, Localization::tr("Удалить файл"), Localization::tr("Удалить %1 из проекта?").arg(name)) !=
        Prompts::Yes)
        return;
    stopSimulation();
    QWidget *page = sourceTabs->widget(index);
    sourceTabs->removeTab(index);
    sourceEditors.remove(name);
    document.sources.remove(name);
    delete page;
    updateModified();
}

} // namespace studio::arduino
