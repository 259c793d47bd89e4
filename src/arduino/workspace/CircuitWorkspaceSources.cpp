// Adding and removing sketch source files.
#include "arduino/sketch/SketchFolder.h"
#include "arduino/workspace/CircuitWorkspaceImpl.h"
#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "editor/CodeEditor.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>

namespace studio::arduino {

// A cancelled prompt ends silently, while a rejected name is reported in the status. A name that
// already has an editor only brings its tab forward, so the empty text passed to setSourceFile
// cannot replace existing code.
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
        showStatus(Localization::tr("Недопустимое имя исходного файла"));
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
    // The tab text is the key into both sourceEditors and document.sources, so it is read while
    // the tab still exists.
    const QString name = sourceTabs->tabText(index);
    if (document.sources.size() <= 1) {
        showStatus(Localization::tr("В проекте должен остаться хотя бы один исходный файл"));
        return;
    }
    if (prompts->question(owner, Localization::tr("Удалить файл"), Localization::tr("Удалить %1 из проекта?").arg(name))
        != Prompts::Yes)
        return;
    stopSimulation();
    // removeTab detaches the page without deleting it. The pointer is therefore taken first, and
    // the page is deleted by hand once sourceEditors no longer refers to it.
    QWidget *page = sourceTabs->widget(index);
    sourceTabs->removeTab(index);
    sourceEditors.remove(name);
    document.sources.remove(name);
    delete page;
    updateModified();
}

void CircuitWorkspace::Impl::exportSketch()
{
    const QString start = newFilesFolder();
    // The folder is created before the dialog opens, so that the dialog has a real place to start
    // in.
    QDir().mkpath(start);
    Prompts::Request request;
    request.kind = Prompts::Kind::Directory;
    request.title = Localization::tr("Куда сохранить папку скетча");
    request.directory = start;
    const QString folder = prompts->existingDirectory(owner, request);
    if (folder.isEmpty())
        return;
    QString error;
    // An empty result means failure, with the reason in error. On success the label shows just the
    // last path part, and the tooltip keeps the full path.
    const QString sketch = exportSketchFolder(document, folder, &error);
    if (sketch.isEmpty()) {
        showStatus(error);
        return;
    }
    if (statusLabel) {
        statusLabel->setText(Localization::tr("Сохранён скетч: ") + QFileInfo(sketch).fileName());
        statusLabel->setToolTip(sketch);
    }
}

} // namespace studio::arduino
