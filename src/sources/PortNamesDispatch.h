#pragma once
// Reading and writing the port names of the program open in a code editor,
// in the block form of its language and controller.

#include "core/ProgramLanguage.h"
#include "sources/PortNamesRecord.h"

#include <QJsonObject>
#include <QPlainTextEdit>
#include <QStringList>
#include <QVariant>

namespace studio {

// What the dispatch needs of a code editor; EditorPorts adapts any editor
// class that has these members (the studio's CodeEditor does).
class PortNamesEditor
{
public:
    virtual ~PortNamesEditor() = default;
    virtual QPlainTextEdit *textEdit() const = 0;
    virtual ProgramLanguage language() const = 0;
    virtual QString sourceText() const = 0;
    virtual void setDeviceConfiguration(const QJsonObject &configuration) = 0;
    virtual void setPortNames(const QStringList &names) = 0;

    QString plainText() const { return textEdit()->toPlainText(); }
    QString path() const { return textEdit()->property("path").toString(); }
};

template <class Editor> class EditorPorts final : public PortNamesEditor
{
public:
    explicit EditorPorts(Editor *editor)
        : m_editor(editor)
    {}
    QPlainTextEdit *textEdit() const override { return m_editor; }
    ProgramLanguage language() const override { return m_editor->languageKind(); }
    QString sourceText() const override { return m_editor->sourceText(); }
    void setDeviceConfiguration(const QJsonObject &configuration) override
    {
        m_editor->setDeviceConfiguration(configuration);
    }
    void setPortNames(const QStringList &names) override { m_editor->setPortNames(names); }

private:
    Editor *m_editor;
};

QJsonObject sourcePortNames(const PortNamesEditor &editor, const QJsonObject &robot);
PortEdit applyPortNamesToSource(const PortNamesEditor &editor, const QJsonObject &robot, const QJsonObject &names);
PortEdit sourceWithDeviceSettings(const PortNamesEditor &editor, const QJsonObject &robot, const QJsonObject &names,
                                  bool namesChanged);
void updateEditorPortNames(PortNamesEditor &editor, const PortEdit &edit, const QJsonObject &names,
                           const QJsonObject &robot);

} // namespace studio
