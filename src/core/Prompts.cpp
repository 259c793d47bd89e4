/*
 * Packs the shorthand calls into Request records and hands them to the virtual functions, so an
 * implementation only deals with requests. The scripted implementation keeps a first-in, first-out
 * queue: the answer functions append to it, and a dialog call goes through next(), which logs the
 * request and takes one answer. The dialog function then reads the Answer fields that suit it and
 * treats an unfilled one as a cancel. Answers carry no dialog kind, so a script has to be queued
 * in the order in which the dialogs will open.
 */
#include "core/Prompts.h"

namespace studio {

Prompts::~Prompts() = default;

namespace {

Prompts::Request box(Prompts::Icon icon, const QString &title, const QString &text, Prompts::Buttons buttons,
                     Prompts::Button defaultButton)
{
    Prompts::Request request;
    request.kind = Prompts::Kind::Message;
    request.icon = icon;
    request.title = title;
    request.text = text;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    return request;
}

Prompts::Request fileRequest(Prompts::Kind kind, const QString &title, const QString &directory, const QString &filter)
{
    Prompts::Request request;
    request.kind = kind;
    request.title = title;
    request.directory = directory;
    request.filter = filter;
    return request;
}

} // namespace

// Tests single bits of the mask in order of preference: Yes | No (0x4000 | 0x10000) has no Cancel
// bit and gives No, while a box with only Ok gives NoButton.
Prompts::Button escapeButton(Prompts::Buttons buttons)
{
    if (buttons & Prompts::Cancel)
        return Prompts::Cancel;
    if (buttons & Prompts::No)
        return Prompts::No;
    return Prompts::NoButton;
}

void Prompts::information(QWidget *parent, const QString &title, const QString &text)
{
    message(parent, box(Icon::Information, title, text, Ok, Ok));
}

void Prompts::warning(QWidget *parent, const QString &title, const QString &text)
{
    message(parent, box(Icon::Warning, title, text, Ok, Ok));
}

void Prompts::critical(QWidget *parent, const QString &title, const QString &text)
{
    message(parent, box(Icon::Critical, title, text, Ok, Ok));
}

Prompts::Button Prompts::question(QWidget *parent, const QString &title, const QString &text, Buttons buttons,
                                  Button defaultButton)
{
    return message(parent, box(Icon::Question, title, text, buttons, defaultButton));
}

QString Prompts::openFile(QWidget *parent, const QString &title, const QString &directory, const QString &filter)
{
    return openFileName(parent, fileRequest(Kind::OpenFile, title, directory, filter));
}

QString Prompts::saveFile(QWidget *parent, const QString &title, const QString &directory, const QString &filter)
{
    return saveFileName(parent, fileRequest(Kind::SaveFile, title, directory, filter));
}

QString Prompts::directory(QWidget *parent, const QString &title, const QString &start)
{
    return existingDirectory(parent, fileRequest(Kind::Directory, title, start, {}));
}

// Default for implementations that cannot tell the chosen filter: the name comes from
// saveFileName() and the filter stays empty.
Prompts::SaveChoice Prompts::saveFileChoice(QWidget *parent, const Request &request)
{
    return {saveFileName(parent, request), QString()};
}

// --- ScriptedPrompts ---

ScriptedPrompts &ScriptedPrompts::answerButton(Button button)
{
    // The returned reference lets a script be chained, as in answerButton(Yes).answerCancel().
    Answer answer;
    answer.button = button;
    m_answers.append(answer);
    return *this;
}

ScriptedPrompts &ScriptedPrompts::answerChoice(int index)
{
    Answer answer;
    answer.index = index;
    // A negative index is queued as a cancel, which choose() reports as -1.
    answer.accepted = index >= 0;
    m_answers.append(answer);
    return *this;
}

ScriptedPrompts &ScriptedPrompts::answerText(const QString &text)
{
    Answer answer;
    answer.texts = {text};
    m_answers.append(answer);
    return *this;
}

ScriptedPrompts &ScriptedPrompts::answerFiles(const QStringList &files)
{
    Answer answer;
    // openFileNames() returns the whole list; the functions for a single path take only the first
    // entry.
    answer.texts = files;
    m_answers.append(answer);
    return *this;
}

ScriptedPrompts &ScriptedPrompts::answerSave(const QString &fileName, const QString &filter)
{
    Answer answer;
    answer.texts = {fileName};
    answer.filter = filter;
    m_answers.append(answer);
    return *this;
}

ScriptedPrompts &ScriptedPrompts::answerColor(unsigned argb)
{
    Answer answer;
    answer.color = argb;
    m_answers.append(answer);
    return *this;
}

ScriptedPrompts &ScriptedPrompts::answerCancel()
{
    Answer answer;
    // Unlike an empty queue, a scripted cancel uses up an entry and leaves the unanswered count
    // alone.
    answer.accepted = false;
    m_answers.append(answer);
    return *this;
}

ScriptedPrompts &ScriptedPrompts::answerSuggested()
{
    Answer answer;
    // The path is not known yet; next() fills it in from the request when the dialog opens.
    answer.suggested = true;
    m_answers.append(answer);
    return *this;
}

QStringList ScriptedPrompts::texts() const
{
    QStringList out;
    for (const Request &request : m_requests)
        out.append(request.title + QLatin1Char('\n') + request.text);
    return out;
}

void ScriptedPrompts::clear()
{
    m_answers.clear();
    m_requests.clear();
    m_unanswered = 0;
}

std::optional<ScriptedPrompts::Answer> ScriptedPrompts::next(const Request &request)
{
    // Recorded before the queue is looked at, so cancelled and unexpected questions also show up
    // in requests().
    m_requests.append(request);
    if (m_answers.isEmpty()) {
        ++m_unanswered;
        return std::nullopt;
    }
    Answer answer = m_answers.takeFirst();
    if (!answer.accepted)
        return std::nullopt;
    // A request whose directory is "/tmp/a.txt" turns into the single text "/tmp/a.txt", as if
    // answerText() had been queued with it.
    if (answer.suggested)
        answer.texts = {request.directory};
    return answer;
}

Prompts::Button ScriptedPrompts::message(QWidget *, const Request &request)
{
    const auto answer = next(request);
    // An answer queued for another kind of dialog has no button and closes the box. A scripted
    // button is not compared with request.buttons, so the script must name one that the box
    // offers.
    if (!answer || answer->button == NoButton)
        return escapeButton(request.buttons);
    return Button(answer->button);
}

int ScriptedPrompts::choose(QWidget *, const Request &request)
{
    const auto answer = next(request);
    return answer ? answer->index : -1;
}

QString ScriptedPrompts::openFileName(QWidget *, const Request &request)
{
    const auto answer = next(request);
    return answer && !answer->texts.isEmpty() ? answer->texts.first() : QString();
}

QStringList ScriptedPrompts::openFileNames(QWidget *, const Request &request)
{
    const auto answer = next(request);
    return answer ? answer->texts : QStringList();
}

QString ScriptedPrompts::saveFileName(QWidget *parent, const Request &request)
{
    // Delegates without calling next() itself; a second call would use up two answers for one
    // dialog.
    return openFileName(parent, request);
}

Prompts::SaveChoice ScriptedPrompts::saveFileChoice(QWidget *, const Request &request)
{
    const auto answer = next(request);
    // An empty name drops the filter too, so a cancelled save never carries one.
    if (!answer || answer->texts.isEmpty() || answer->texts.first().isEmpty())
        return {};
    return {answer->texts.first(), answer->filter};
}

QString ScriptedPrompts::existingDirectory(QWidget *parent, const Request &request)
{
    return openFileName(parent, request);
}

std::optional<QString> ScriptedPrompts::text(QWidget *, const Request &request)
{
    const auto answer = next(request);
    // Only a missing entry cancels: answerText("") comes back as a present but empty string, which
    // differs from nullopt.
    if (!answer || answer->texts.isEmpty())
        return std::nullopt;
    return answer->texts.first();
}

std::optional<QString> ScriptedPrompts::item(QWidget *parent, const Request &request)
{
    return text(parent, request);
}

std::optional<unsigned> ScriptedPrompts::color(QWidget *, const Request &request)
{
    const auto answer = next(request);
    if (!answer)
        return std::nullopt;
    // The field is itself optional, so an answer without a colour gives nullopt, while the colour
    // value 0 remains a real answer.
    return answer->color;
}

} // namespace studio
