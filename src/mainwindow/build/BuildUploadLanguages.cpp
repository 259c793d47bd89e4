// The menus of the languages in which block programs for the EV3 and the
// Quelta T2/W2/T3 are uploaded.
#include "mainwindow/build/BuildController.h"
#include "mainwindow/WorkspacePages.h"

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

// The controller key stands in the editor's document; a document without one gives an empty
// string.
QString editorControllerKey(const BlocksEditor *editor)
{
    return editor->document().value(QStringLiteral("controller")).toString();
}

// Reading and storing both build the key here, so they agree whatever the letter case: "T2" and
// "t2" both give "t2/visualUploadLanguage".
QString uploadLanguageKey(const QString &controller)
{
    return controller.toLower() + QStringLiteral("/visualUploadLanguage");
}

// The window's menu `name`, built once: one checkable action per
// (text, language) in one exclusive group, the language's key its data; the
// current language is checked whenever it shows, and a choice goes to `store`.
QMenu *uploadLanguageMenu(QWidget *window, const QString &name, const QList<std::pair<QString, ProgramLanguage>> &rows,
                          const std::function<ProgramLanguage()> &current,
                          const std::function<void(ProgramLanguage)> &store)
{
    // setChecked emits toggled but not triggered, so marking the current language does not run
    // `store` again.
    const auto checkCurrent = [](QMenu *menu, ProgramLanguage language) {
        for (QAction *action : menu->actions())
            action->setChecked(programLanguageOf(action->data().toString()) == language);
    };
    // Once the menu exists, `rows` and `store` of later calls are ignored: the menu keeps the
    // callbacks of the call that built it. Whatever those callbacks capture must therefore live as
    // long as the menu. Another set of languages needs another `name`.
    auto *menu = window->findChild<QMenu *>(name, Qt::FindDirectChildrenOnly);
    if (!menu) {
        menu = new QMenu(window);
        menu->setObjectName(name);
        auto *group = new QActionGroup(menu);
        group->setExclusive(true);
        for (const auto &[text, language] : rows) {
            QAction *action = menu->addAction(text);
            action->setCheckable(true);
            action->setData(programLanguageKey(language));
            group->addAction(action);
        }
        QObject::connect(menu, &QMenu::aboutToShow, menu,
                         [menu, current, checkCurrent] { checkCurrent(menu, current()); });
        // The language is read back from the action's data and not from its text, so titles may
        // change freely; data that names no language stores nothing.
        QObject::connect(group, &QActionGroup::triggered, menu, [store](QAction *action) {
            if (const std::optional<ProgramLanguage> language = programLanguageOf(action->data().toString()))
                store(*language);
        });
    }
    // Marked here too and not just on aboutToShow, so the returned menu is already right for a
    // caller that looks at it before it opens.
    checkCurrent(menu, current());
    return menu;
}

} // namespace

// Each controller has its own remembered choice. The stored language counts only if
// isQlNativeProgram accepts it for this controller; with no such editor in view, no recognised
// value or a rejected one, the answer is Python.
ProgramLanguage BuildController::visualUploadLanguage() const
{
    BlocksEditor *editor = qlNativeBlocksEditorInView(shell, shownProgram.isVisualEditorActive());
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
    // An empty optional equals neither language, so an unset or unknown setting falls to C++, and
    // so does a stored C, which the EV3 menu does not offer.
    return language == ProgramLanguage::Python || language == ProgramLanguage::Basic ? *language : ProgramLanguage::Cpp;
}

QMenu *BuildController::updateT2VisualUploadLanguages()
{
    return uploadLanguageMenu(
        dialogParent, QStringLiteral("t2VisualUploadLanguages"),
        {{QStringLiteral("Python"), ProgramLanguage::Python},
         {QStringLiteral("C"), ProgramLanguage::C},
         {QStringLiteral("C++"), ProgramLanguage::Cpp}},
        [this] { return visualUploadLanguage(); },
        [this](ProgramLanguage language) {
            // The editor is looked up when the choice is made, not when the menu is built, so one
            // menu serves several controllers and writes to the key of the one now in view. With
            // no editor nothing is stored, but the signal still goes out.
            if (BlocksEditor *editor = qlNativeBlocksEditorInView(shell, shownProgram.isVisualEditorActive()))
                QSettings().setValue(uploadLanguageKey(editorControllerKey(editor)), programLanguageKey(language));
            emit codeActionsChanged();
        });
}

QMenu *BuildController::updateEv3VisualUploadLanguages()
{
    // The order of this list is the order in the menu; the titles come from the translator, while
    // the action data holds the language key.
    QList<std::pair<QString, ProgramLanguage>> rows;
    for (ProgramLanguage language : {ProgramLanguage::Cpp, ProgramLanguage::Python, ProgramLanguage::Basic})
        rows.append({EV3VisualCode::languageTitle(programLanguageKey(language)), language});
    return uploadLanguageMenu(
        dialogParent, QStringLiteral("ev3VisualUploadLanguages"), rows, [this] { return ev3VisualUploadLanguage(); },
        [this](ProgramLanguage language) {
            // All EV3 programs share this one key, the same that ev3VisualUploadLanguage reads, so
            // the two must change together.
            QSettings().setValue(QStringLiteral("ev3/visualUploadLanguage"), programLanguageKey(language));
            emit codeActionsChanged();
        });
}

void BuildController::showVisualUploadLanguageMenu()
{
    // The EV3 editor is asked for first; when neither kind is in view the pointer stays null and
    // nothing opens. popup returns at once, and the choice arrives later through the menu's own
    // callbacks.
    QMenu *menu = nullptr;
    if (ev3BlocksEditorInView(shell, shownProgram.isVisualEditorActive()))
        menu = updateEv3VisualUploadLanguages();
    else if (qlNativeBlocksEditorInView(shell, shownProgram.isVisualEditorActive()))
        menu = updateT2VisualUploadLanguages();
    if (menu)
        menu->popup(QCursor::pos());
}

void BuildController::showVisualUploadMenu()
{
    showVisualUploadLanguageMenu();
}

} // namespace studio
