#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QMultiMap>
#include <QPlainTextEdit>
#include <QStringList>

class QTimer;

namespace studio {

class CppHighlighter;

// The program editor of every text language: C/C++, Python, NXC and EV3 BASIC.
// The program's device line stays out of the visible text and comes back in
// sourceText().
class CodeEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    struct LiveDiagnostic
    {
        int start = 0;
        int end = 0;
        QString message;
        bool warning = false;
    };

    explicit CodeEditor(QWidget *parent = nullptr);
    ~CodeEditor() override;

    QString language() const { return language_; }
    void setLanguage(const QString &key);

    void setPythonCommands(const QJsonArray &commands);
    void setBasicCommands(const QJsonArray &commands);
    void setNxcCommands(const QJsonArray &commands);
    void setCommands(const QJsonArray &commands);

    QStringList portNames() const { return portNames_; }
    void setPortNames(const QStringList &names);

    QString sourceText() const;
    void setSourceText(const QString &text);

    QJsonObject deviceConfiguration() const { return deviceConfiguration_; }
    void setDeviceConfiguration(const QJsonObject &configuration);

    bool isModified() const;
    void markSaved();

    void goToLine(int line);

    void setDiagnostic(int line, const QString &message);
    void clearDiagnostics();
    QMap<int, QString> diagnostics() const { return diagnostics_; }

    void applyLiveDiagnostics(quint64 revision, const QJsonArray &diagnostics);
    QMultiMap<int, LiveDiagnostic> liveDiagnostics() const { return liveDiagnostics_; }
    quint64 liveCheckRevision() const { return liveCheckRevision_; }
    void scheduleLiveCheck();

    void updateLanguageSupport();
    void updateExtraSelections();

    CppHighlighter *syntaxHighlighter() const { return highlighter; }

    void indentSelection(bool outdent);
    void toggleComment();

signals:
    void commandHelpRequested(QJsonObject command);
    void pythonDiagnosticsRequested(quint64 revision, QString source, QStringList commands);
    void deviceConfigurationChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void runLiveCheck();
    void checkEdit();
    void loadPythonCatalogue();
    void insertNewLine();
    bool typePair(QKeyEvent *event);

    CppHighlighter *highlighter = nullptr;
    QStringList portNames_;
    QString language_ = QStringLiteral("cpp");
    QJsonObject deviceConfiguration_;
    QJsonObject savedDeviceConfiguration;
    QJsonArray pythonCommands;
    QJsonArray nxcCommands;
    QJsonArray commands;
    QJsonArray basicCommands;
    bool commandsSet = false;
    bool pythonCommandsLoaded = false;
    bool lightTheme = false;
    bool colouredCommands = true;
    QMap<int, QString> diagnostics_;
    QString diagnosticsText;
    QMultiMap<int, LiveDiagnostic> liveDiagnostics_;
    QTimer *liveCheckTimer = nullptr;
    quint64 liveCheckRevision_ = 0;
    QString liveCheckText;
};

} // namespace studio
