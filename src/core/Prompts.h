#pragma once

// studio::Prompts: every message box, file dialog and input dialog of the
// studio goes through one object of this interface, so that code asking the
// user can be driven by tests. WidgetPrompts shows the real Qt dialogs;
// ScriptedPrompts answers from a script and records what was asked.
//
// This header needs Qt Core only; the widget implementation lives in
// WidgetPrompts.h.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace studio {

class Prompts
{
public:
    // The values of QMessageBox::StandardButton, so they convert one to one.
    enum Button : unsigned {
        NoButton = 0,
        Ok = 0x00000400,
        Save = 0x00000800,
        SaveAll = 0x00001000,
        Open = 0x00002000,
        Yes = 0x00004000,
        YesToAll = 0x00008000,
        No = 0x00010000,
        NoToAll = 0x00020000,
        Abort = 0x00040000,
        Retry = 0x00080000,
        Ignore = 0x00100000,
        Close = 0x00200000,
        Cancel = 0x00400000,
        Discard = 0x00800000,
        Help = 0x01000000,
        Apply = 0x02000000,
        Reset = 0x04000000,
        RestoreDefaults = 0x08000000,
    };
    using Buttons = unsigned;

    enum class Icon { None, Information, Warning, Critical, Question };

    enum class Kind {
        Message, // standard buttons
        Choice,  // buttons with texts of the caller's
        OpenFile,
        OpenFiles,
        SaveFile,
        Directory,
        Text,
        Item,
        Color,
    };

    // One question as it was put; also what ScriptedPrompts records.
    struct Request
    {
        Kind kind = Kind::Message;
        Icon icon = Icon::None;
        QString title;
        QString text;   // message, or the label of an input
        QString detail; // informative text of a message
        Buttons buttons = NoButton;
        unsigned defaultButton = NoButton;
        QStringList choices; // button texts (Choice) or items (Item)
        int defaultIndex = -1;
        QString directory; // start folder or file of a file dialog
        QString filter;    // name filter of a file dialog
        QString initial;   // initial text, item or "#aarrggbb" colour
        bool editable = false;
        QString objectName;      // of the box, so a view or test can find it
        QStringList choiceNames; // object names of the Choice buttons, by index
        bool plainText = false;  // the text is shown as written, never as markup
    };

    virtual ~Prompts();

    // Standard buttons; the button pressed, or the escape answer (Cancel,
    // No, or NoButton) when the box was closed.
    virtual Button message(QWidget *parent, const Request &request) = 0;
    // Buttons with the given texts; the index pressed, or -1 when closed.
    virtual int choose(QWidget *parent, const Request &request) = 0;
    // File and folder dialogs; an empty result when cancelled.
    virtual QString openFileName(QWidget *parent, const Request &request) = 0;
    virtual QStringList openFileNames(QWidget *parent, const Request &request) = 0;
    virtual QString saveFileName(QWidget *parent, const Request &request) = 0;
    // A save dialog that also tells which entry of the request's filter was
    // selected (empty when none is known); an empty name when cancelled.
    struct SaveChoice
    {
        QString fileName;
        QString filter;
    };
    virtual SaveChoice saveFileChoice(QWidget *parent, const Request &request);
    virtual QString existingDirectory(QWidget *parent, const Request &request) = 0;
    // Input dialogs; nothing when cancelled.
    virtual std::optional<QString> text(QWidget *parent, const Request &request) = 0;
    virtual std::optional<QString> item(QWidget *parent, const Request &request) = 0;
    // A colour as 0xAARRGGBB; nothing when cancelled.
    virtual std::optional<unsigned> color(QWidget *parent, const Request &request) = 0;

    // Shorthands for the common boxes.
    void information(QWidget *parent, const QString &title, const QString &text);
    void warning(QWidget *parent, const QString &title, const QString &text);
    void critical(QWidget *parent, const QString &title, const QString &text);
    Button question(QWidget *parent, const QString &title, const QString &text, Buttons buttons = Yes | No,
                    Button defaultButton = NoButton);
    QString openFile(QWidget *parent, const QString &title, const QString &directory, const QString &filter);
    QString saveFile(QWidget *parent, const QString &title, const QString &directory, const QString &filter);
    QString directory(QWidget *parent, const QString &title, const QString &directory);
};

// Answers from a queue of scripted answers, in order, and records every
// request. An unscripted question gets the cancel answer and is counted in
// unanswered, so a test can tell that something asked it did not expect.
class ScriptedPrompts : public Prompts
{
public:
    struct Answer
    {
        unsigned button = NoButton; // Message
        int index = -1;             // Choice
        QStringList texts;          // file names, text, item; empty = cancel
        std::optional<unsigned> color;
        QString filter;         // the filter entry a save dialog selected
        bool accepted = true;   // false: the dialog was cancelled
        bool suggested = false; // the file or folder the dialog proposed
    };

    ScriptedPrompts &answerButton(Button button);
    ScriptedPrompts &answerChoice(int index);
    ScriptedPrompts &answerText(const QString &text); // file name, folder, text or item
    ScriptedPrompts &answerFiles(const QStringList &files);
    // A save dialog's name with the filter entry selected in it.
    ScriptedPrompts &answerSave(const QString &fileName, const QString &filter);
    ScriptedPrompts &answerColor(unsigned argb);
    ScriptedPrompts &answerCancel();
    // A file dialog accepted as it opened, on the path it proposed.
    ScriptedPrompts &answerSuggested();

    const QList<Request> &requests() const { return m_requests; }
    // The title and text of each request, in order.
    QStringList texts() const;
    int unanswered() const { return m_unanswered; }
    int pending() const { return int(m_answers.size()); }
    void clear();

    Button message(QWidget *parent, const Request &request) override;
    int choose(QWidget *parent, const Request &request) override;
    QString openFileName(QWidget *parent, const Request &request) override;
    QStringList openFileNames(QWidget *parent, const Request &request) override;
    QString saveFileName(QWidget *parent, const Request &request) override;
    SaveChoice saveFileChoice(QWidget *parent, const Request &request) override;
    QString existingDirectory(QWidget *parent, const Request &request) override;
    std::optional<QString> text(QWidget *parent, const Request &request) override;
    std::optional<QString> item(QWidget *parent, const Request &request) override;
    std::optional<unsigned> color(QWidget *parent, const Request &request) override;

private:
    std::optional<Answer> next(const Request &request);

    QList<Answer> m_answers;
    QList<Request> m_requests;
    int m_unanswered = 0;
};

// The answer a closed message box gives: Cancel, else No, else NoButton.
Prompts::Button escapeButton(Prompts::Buttons buttons);

} // namespace studio
