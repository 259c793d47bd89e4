#pragma once

#include "core/ProgramLanguage.h"
#include "editor/EditorText.h"
#include "editor/Ev3CommandHelp.h"
#include "editor/VariableTypeScan.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QMultiMap>
#include <QPalette>
#include <QPlainTextEdit>
#include <QSet>
#include <QStringList>
#include <QTextBlock>

#include <memory>
#include <utility>
#include <vector>

class QAbstractItemModel;
class QStandardItemModel;
class QCompleter;
class QLabel;
class QTimer;

namespace studio {

class CppHighlighter;
class CodeGutter;
class CodeModel;
struct CallContext;
struct SignatureKey;
class CodeMinimap;
class CodeSearchPanel;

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

    // The key of the language: "cpp", "python", "nxc" or "basic".
    QString language() const { return programLanguageKey(m_language); }
    ProgramLanguage languageKind() const { return m_language; }
    // C, Arduino and any other language edit as C++.
    void setLanguage(ProgramLanguage language);
    void setLanguage(const QString &key);

    void setPythonCommands(const QJsonArray &commands);
    void setBasicCommands(const QJsonArray &commands);
    void setNxcCommands(const QJsonArray &commands);
    void setCommands(const QJsonArray &commands);

    QStringList portNames() const { return m_portNames; }
    void setPortNames(const QStringList &names);

    QString sourceText() const;
    void setSourceText(const QString &text);

    QJsonObject deviceConfiguration() const { return m_deviceConfiguration; }
    void setDeviceConfiguration(const QJsonObject &configuration);

    bool isModified() const;
    void markSaved();

    void goToLine(int line);

    void setDiagnostic(int line, const QString &message);
    void clearDiagnostics();
    QMap<int, QString> diagnostics() const { return m_diagnostics; }

    void applyLiveDiagnostics(quint64 revision, const QJsonArray &diagnostics);
    QMultiMap<int, LiveDiagnostic> liveDiagnostics() const { return m_liveDiagnostics; }
    quint64 liveCheckRevision() const { return m_liveCheckRevision; }
    void scheduleLiveCheck();

    void updateLanguageSupport();
    void updateExtraSelections();

    CppHighlighter *syntaxHighlighter() const { return highlighter; }

    void indentSelection(bool outdent);
    void toggleComment();

    // Completion (the popup and what it replaces).
    QCompleter *completer() const { return m_completer; }
    void updateCompletion(bool force);
    QString completionPrefix() const;
    void insertCompletion(const QString &text);

    // Catalogue commands behind expressions (C++ with a platform catalogue).
    QString memberOwnerClass(const QString &receiver);
    QJsonObject commandForExpression(const QString &expression);
    QJsonObject commandAt(const QPoint &viewportPosition);

    // One font size for all editors, kept in "editor/fontSize".
    static int fontSize();
    static void setFontSize(int size);
    void applyFontSize();

    void setLightTheme(bool light);
    bool isLightTheme() const { return lightTheme; }
    void setColouredCommands(bool coloured);
    bool colouredCommands() const { return m_colouredCommands; }
    void applyAppearance();
    QPalette editorPalette() const { return m_editorPalette; }

    int gutterWidth() const;
    void updateOverlayGeometry();
    void setMinimapVisible(bool visible);
    bool isMinimapVisible() const { return minimapVisible; }
    // 0 opens the search panel for finding, 1 for replacing.
    void showSearchPanel(int mode);
    CodeSearchPanel *searchPanelWidget() const { return searchPanel; }
    CodeMinimap *minimapWidget() const { return minimap; }
    void hideSignatureHelp();
    int firstVisibleBlockNumber() const;
    // The first and the last block that the view shows.
    std::pair<QTextBlock, QTextBlock> visibleBlocks() const;
    // The plain text, copied once per change of the document.
    const QString &documentText();

    // The partner of the bracket at a document position, or -1.
    int bracketPartner(int position) const;
    void updateOccurrences();
    QList<TextRange> occurrenceRanges() const { return m_occurrenceRanges; }

    void paintGutter(QPaintEvent *event);

    // Signature help, tool tips and the context menu.
    CodeModel &codeModel();
    QList<QStringList> callSignatures(const CallContext &call);
    void updateSignatureHelp();
    bool showToolTipAt(const QPoint &viewportPosition, const QPoint &globalPosition);

signals:
    void commandHelpRequested(QJsonObject command);
    void pythonDiagnosticsRequested(quint64 revision, QString source, QStringList commands);
    void deviceConfigurationChanged();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void buildDocument();
    void buildHighlighting();
    void buildCompleter();
    void buildSignatureHelp();
    void buildOccurrenceMarks();
    void buildSearchShortcuts();
    void buildLiveCheck();
    bool searchPanelVisible() const;
    void closeSearchPanel();
    bool signatureLabelVisible() const;
    void rebuildCommandIndex();
    void noteVariableScanEdit(int position, int removed, int added);
    void noteCodeModelEdit(int position, int removed, int added);
    // The text of [position, position + length) as toPlainText gives it.
    QString plainTextAt(int position, int length);
    void updateGutterArea(const QRect &rect, int dy);
    void appendCurrentLineMarks(QList<QTextEdit::ExtraSelection> &selections, const QTextCursor &cursor) const;
    void appendRangeMarks(QList<QTextEdit::ExtraSelection> &selections, const QTextCursor &cursor) const;
    void appendDiagnosticMarks(QList<QTextEdit::ExtraSelection> &selections) const;
    void appendBracketMarks(QList<QTextEdit::ExtraSelection> &selections, const QTextCursor &cursor) const;
    void repaintGutterMarks(const QTextCursor &cursor);
    QList<QStringList> otherTabSignatures(const QList<SignatureKey> &keys);
    QList<QStringList> catalogueSignatures(const CallContext &call, const QList<SignatureKey> &keys);
    void showSignatureLabel(const QString &html, const QRect &cursorArea, const QRect &viewArea);
    void chooseMemberCompletion(const QString &prefix);
    QStandardItemModel *memberCompletionModel(const QString &receiver, const QString &owner);
    Ev3CommandHelp helpForCompletionText(const QString &text);
    void setCompletionModel(QAbstractItemModel *model);

    void runLiveCheck();
    void checkEdit();
    void loadPythonCatalogue();
    void insertNewLine();
    bool typePair(QKeyEvent *event);
    bool handleCommandKey(QKeyEvent *event);
    bool backspacePythonIndent();

    CodeGutter *gutter = nullptr;
    CodeMinimap *minimap = nullptr;
    CodeSearchPanel *searchPanel = nullptr;
    QList<TextRange> m_occurrenceRanges;
    QTimer *occurrenceTimer = nullptr;
    QCompleter *m_completer = nullptr;
    QLabel *signatureLabel = nullptr;
    QTimer *signatureTimer = nullptr;
    // Made on first use, then kept by the document's edits.
    std::shared_ptr<CodeModel> codeModelCache;
    CppHighlighter *highlighter = nullptr;
    QStringList m_portNames;
    ProgramLanguage m_language = ProgramLanguage::Cpp;
    QJsonObject m_deviceConfiguration;
    QJsonObject savedDeviceConfiguration;
    QJsonArray pythonCommands;
    QJsonArray nxcCommands;
    QJsonArray commands;
    QJsonArray basicCommands;
    QHash<QString, QJsonObject> commandIndex;
    QSet<QString> ownerClasses;
    QHash<QString, QString> variableTypes;
    int variableTypesRevision = -1;
    // The declarations behind `variableTypes`, kept across edits: the edits
    // since its last use wait here as (position, removed, added text).
    VariableTypeScan variableScan;
    struct TextEdit
    {
        int position;
        int removed;
        QString added;
    };
    std::vector<TextEdit> variableScanEdits;
    QAbstractItemModel *mainCompletionModel = nullptr;
    QString memberCompletionKey;
    bool commandsSet = false;
    bool pythonCommandsLoaded = false;
    bool lightTheme = false;
    bool m_colouredCommands = true;
    bool appearanceInProgress = false;
    bool minimapVisible = false;
    QPalette m_editorPalette;
    QMap<int, QString> m_diagnostics;
    QString diagnosticsText;
    QMultiMap<int, LiveDiagnostic> m_liveDiagnostics;
    QTimer *liveCheckTimer = nullptr;
    quint64 m_liveCheckRevision = 0;
    QString liveCheckText;
    bool liveCheckTextPending = false;
    // Text edits so far, and how many of them the edit check has seen.
    quint64 textEdits = 0;
    quint64 checkedEdits = 0;
    // What the gutter showed at the last updateExtraSelections.
    QList<int> gutterMarks;
    int gutterLine = -1;
    QString documentTextCache;
    bool documentTextValid = false;
};

} // namespace studio
