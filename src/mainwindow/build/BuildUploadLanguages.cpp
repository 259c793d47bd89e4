// The menus of the languages in which block programs for the EV3 and the
// Quelta T2/W2/T3 are uploaded.
#include "mainwindow/build/BuildController.h"

#include "projects/ProgramKinds.h"
#include "translators/EV3VisualCode.h"
#include "web/BlocksEditor.h"

#include <QActionGroup>
#include <QCursor>
#include <QMenu>
#include <QSettings>

#include <functional>

namespace studio {

namespace {

QString editorControllerKey(const BlocksEditor *editor)
{
    return editor->document().value(QStringLiteral("controller")).toString();
}

QString uploadLanguageKey(const QString &controller)
{
    return controller.toLower() + QStringLiteral("/visualUploadLanguage");
}

// The window's menu `name`, built once: one checkable action per
// (text, language) in one exclusive group; the current language is checked
// whenever it shows, and a choice goes to `store`.
QMenu *uploadLanguageMenu(QWidget *window, const QString &name, const QList<std::pair<QString, QString>> &rows,
                          const std::function<QString()> &current, const std::function<void(const QString &)> &store)
{
    auto *menu = window->findChild<QMenu *>(name, Qt::FindDirectChildrenOnly);
    if (!menu) {
        menu = new QMenu(window);
        menu->setObjectName(name);
        auto *group = new QActionGroup(menu);
        group->setExclusive(true);
        for (const auto &[text, language] : rows) {
            QAction *action = menu->addAction(text);
            action->setCheckable(true);
            action->setData(language);
            group->addAction(action);
        }
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, current] {
            const QString language = current();
            for (QAction *action : menu->actions())
                action->setChecked(action->data().toString() == language);
        });
        QObject::connect(group, &QActionGroup::triggered, menu,
                         [store](QAction *action) { store(action->data().toString()); });
    }
    const QString language = current();
    for (QAction *action : menu->actions())
        action->setChecked(action->data().toString() == language);
    return menu;
}

} // namespace

ProgramLanguage BuildController::visualUploadLanguage() const
{
    BlocksEditor *editor = blocksEditing->currentQlNativeBlocksEditor();
    if (!editor)
        return ProgramLanguage::Python;
    const QString controller = editorControllerKey(editor);
    const std::optional<ProgramLanguage> language =
        programLanguageOf(QSettings().value(uploadLanguageKey(controller)).toString());
    return language && isQlNativeProgram(controller, *language) ? *language : ProgramLanguage::Python;
}

ProgramLanguage BuildController::ev3VisualUploadLanguage() const
{
    const std::optional<ProgramLanguage> language =
        programLanguageOf(QSettings().value(QStringLiteral("ev3/visualUploadLanguage")).toString());
    return language == ProgramLanguage::Python || language == ProgramLanguage::Basic ? *language : ProgramLanguage::Cpp;
}

QMenu *BuildController::updateT2VisualUploadLanguages()
{
    return uploadLanguageMenu(
        dialogParent, QStringLiteral("t2VisualUploadLanguages"),
        {{QStringLiteral("Python"), QStringLiteral("python")},
         {QStringLiteral("C"), QStringLiteral("c")},
         {QStringLiteral("C++"), QStringLiteral("cpp")}},
        [this] { return programLanguageKey(visualUploadLanguage()); },
        [this](const QString &language) {
            if (BlocksEditor *editor = blocksEditing->currentQlNativeBlocksEditor())
                QSettings().setValue(uploadLanguageKey(editorControllerKey(editor)), language);
            emit codeActionsChanged();
        });
}

QMenu *BuildController::updateEv3VisualUploadLanguages()
{
    QList<std::pair<QString, QString>> rows;
    for (const char *language : {"cpp", "python", "basic"}) {
        const QString key = QString::fromLatin1(language);
        rows.append({EV3VisualCode::languageTitle(key), key});
    }
    return uploadLanguageMenu(
        dialogParent, QStringLiteral("ev3VisualUploadLanguages"), rows,
        [this] { return programLanguageKey(ev3VisualUploadLanguage()); },
        [this](const QString &language) {
            QSettings().setValue(QStringLiteral("ev3/visualUploadLanguage"), language);
            emit codeActionsChanged();
        });
}

void BuildController::showVisualUploadLanguageMenu()
{
    QMenu *menu = nullptr;
    if (blocksEditing->currentEv3BlocksEditor())
        menu = updateEv3VisualUploadLanguages();
    else if (blocksEditing->currentQlNativeBlocksEditor())
        menu = updateT2VisualUploadLanguages();
    if (menu)
        menu->popup(QCursor::pos());
}

void BuildController::showVisualUploadMenu()
{
    showVisualUploadLanguageMenu();
}

} // namespace studio
