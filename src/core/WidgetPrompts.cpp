/*
 * Turns a request record into a modal Qt dialog and the user's answer into a plain value. The two
 * message boxes share fill() for icon and texts, then differ in their buttons: message() shows
 * standard ones and returns a button value, choose() shows labelled ones and returns a position.
 * The other methods wrap Qt's ready-made dialogs. Nothing is kept between calls, and cancelling
 * comes back as an empty name or no value.
 */
#include "core/WidgetPrompts.h"

#include "core/Localization.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace studio {

namespace {

// message() converts button values with plain casts in both directions, so these must equal Qt's;
// a mismatch stops the build instead of reporting the wrong button.
static_assert(unsigned(QMessageBox::Ok) == Prompts::Ok && unsigned(QMessageBox::Cancel) == Prompts::Cancel
              && unsigned(QMessageBox::Discard) == Prompts::Discard
              && unsigned(QMessageBox::RestoreDefaults) == Prompts::RestoreDefaults);

QMessageBox::Icon boxIcon(Prompts::Icon icon)
{
    switch (icon) {
    case Prompts::Icon::Information: return QMessageBox::Information;
    case Prompts::Icon::Warning: return QMessageBox::Warning;
    case Prompts::Icon::Critical: return QMessageBox::Critical;
    case Prompts::Icon::Question: return QMessageBox::Question;
    case Prompts::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

void fill(QMessageBox &box, const Prompts::Request &request)
{
    box.setIcon(boxIcon(request.icon));
    box.setWindowTitle(request.title);
    box.setText(request.text);
    if (!request.objectName.isEmpty())
        box.setObjectName(request.objectName);
    // Without this Qt guesses the format, and text that looks like HTML would be rendered as rich
    // text.
    if (request.plainText)
        box.setTextFormat(Qt::PlainText);
    if (!request.detail.isEmpty())
        box.setInformativeText(request.detail);
}

// The save question reads the same in every box, whatever texts Qt's own
// catalogue or the platform theme give its standard buttons.
void nameSaveButtons(QMessageBox &box)
{
    // Must run after the standard buttons are set: button() gives null for one the box lacks, and
    // that entry is skipped.
    const std::pair<QMessageBox::StandardButton, QString> names[] = {
        {QMessageBox::Save, Localization::tr("Сохранить")},
        {QMessageBox::Discard, Localization::tr("Не сохранять")},
        {QMessageBox::Cancel, Localization::tr("Отмена")},
    };
    for (const auto &[which, text] : names) {
        if (QAbstractButton *button = box.button(which))
            button->setText(text);
    }
}

} // namespace

Prompts::Button WidgetPrompts::message(QWidget *parent, const Request &request)
{
    QMessageBox box(parent);
    fill(box, request);
    // The substituted OK is kept in a variable because escapeButton() below must choose from the
    // buttons really shown.
    const Buttons buttons = request.buttons == NoButton ? Buttons(Ok) : request.buttons;
    box.setStandardButtons(QMessageBox::StandardButtons(QMessageBox::StandardButton(buttons)));
    nameSaveButtons(box);
    if (request.defaultButton != NoButton)
        box.setDefaultButton(QMessageBox::StandardButton(request.defaultButton));
    const int result = box.exec();
    // With no clicked button the result of exec() names no choice of the user, so the answer comes
    // from escapeButton().
    if (box.clickedButton() == nullptr)
        return escapeButton(buttons);
    return Button(unsigned(result));
}

// Returns the position in the request's choices, whatever order the platform lays the buttons out
// in, or -1 if none of them was clicked. An empty choice list also gives -1, as the OK button Qt
// adds is not in the list.
int WidgetPrompts::choose(QWidget *parent, const Request &request)
{
    QMessageBox box(parent);
    fill(box, request);
    QList<QPushButton *> buttons;
    for (const QString &label : request.choices) {
        buttons.append(box.addButton(label, QMessageBox::ActionRole));
        const qsizetype index = buttons.size() - 1;
        // The name list may be shorter than the choices or hold empty entries; those buttons stay
        // unnamed.
        if (index < request.choiceNames.size() && !request.choiceNames.at(index).isEmpty())
            buttons.last()->setObjectName(request.choiceNames.at(index));
    }
    // An index out of range, such as -1, leaves the default button to Qt.
    if (request.defaultIndex >= 0 && request.defaultIndex < buttons.size())
        box.setDefaultButton(buttons.at(request.defaultIndex));
    box.exec();
    return int(buttons.indexOf(qobject_cast<QPushButton *>(box.clickedButton())));
}

QString WidgetPrompts::openFileName(QWidget *parent, const Request &request)
{
    return QFileDialog::getOpenFileName(parent, request.title, request.directory, request.filter);
}

QStringList WidgetPrompts::openFileNames(QWidget *parent, const Request &request)
{
    return QFileDialog::getOpenFileNames(parent, request.title, request.directory, request.filter);
}

QString WidgetPrompts::saveFileName(QWidget *parent, const Request &request)
{
    return saveFileChoice(parent, request).fileName;
}

Prompts::SaveChoice WidgetPrompts::saveFileChoice(QWidget *parent, const Request &request)
{
    SaveChoice choice;
    choice.fileName =
        QFileDialog::getSaveFileName(parent, request.title, request.directory, request.filter, &choice.filter);
    // A cancelled dialog thus yields two empty fields, and a filter comes only with a file name.
    if (choice.fileName.isEmpty())
        choice.filter.clear();
    return choice;
}

QString WidgetPrompts::existingDirectory(QWidget *parent, const Request &request)
{
    return QFileDialog::getExistingDirectory(parent, request.title, request.directory);
}

// No value means cancelled; an accepted empty line is a value, the empty string.
std::optional<QString> WidgetPrompts::text(QWidget *parent, const Request &request)
{
    bool ok = false;
    const QString value =
        QInputDialog::getText(parent, request.title, request.text, QLineEdit::Normal, request.initial, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<QString> WidgetPrompts::item(QWidget *parent, const Request &request)
{
    bool ok = false;
    // With choices A, B, C an initial C gives 2; an unknown one gives -1, raised to 0, so the
    // first entry is preselected, even in an editable list.
    const int current = std::max<int>(0, int(request.choices.indexOf(request.initial)));
    const QString value =
        QInputDialog::getItem(parent, request.title, request.text, request.choices, current, request.editable, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<unsigned> WidgetPrompts::color(QWidget *parent, const Request &request)
{
    const QColor initial = request.initial.isEmpty() ? QColor(Qt::white) : QColor::fromString(request.initial);
    const QColor chosen = QColorDialog::getColor(initial, parent, request.title, QColorDialog::ShowAlphaChannel);
    if (!chosen.isValid())
        return std::nullopt;
    // Packed as 0xAARRGGBB: opaque red is 0xFFFF0000. Fully transparent black is 0, which the
    // optional keeps apart from a cancel.
    return unsigned(chosen.rgba());
}

} // namespace studio
