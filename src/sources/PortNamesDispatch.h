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
        : editor_(editor)
    {}
    QPlainTextEdit *textEdit() const override { return editor_; }
    ProgramLanguage language() const override { return editor_->languageKind(); }
    QString sourceText() const override { return editor_->sourceText(); }
    void setDeviceConfiguration(const QJsonObject &configuration) override
    {
        editor_->setDeviceConfiguration(configuration);
    }
    void setPortNames(const QStringList &names) override { editor_->setPortNames(names); }

private:
    Editor *editor_;
};

QJsonObject sourcePortNames(const PortNamesEditor &editor, const QJsonObject &robot);
PortEdit applyPortNamesToSource(const PortNamesEditor &editor, const QJsonObject &robot, const QJsonObject &names);
PortEdit sourceWithDeviceSettings(const PortNamesEditor &editor, const QJsonObject &robot, const QJsonObject &names,
                                  bool namesChanged);
void updateEditorPortNames(PortNamesEditor &editor, const PortEdit &edit, const QJsonObject &names,
                           const QJsonObject &robot);

} // namespace studio
