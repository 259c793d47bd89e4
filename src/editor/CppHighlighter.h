#pragma once

#include <QColor>
#include <QJsonArray>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QSyntaxHighlighter>
#include <QTextBlockUserData>
#include <QTextCharFormat>
#include <QTextCursor>

#include <optional>

class QTimer;

namespace studio {

struct Bracket
{
    int position = 0;
    QChar character;
    bool mismatched = false;
};

// The brackets of one block and what it carries to the next.
class BracketBlockData : public QTextBlockUserData
{
public:
    QList<Bracket> brackets;
    QString openBrackets;
    QString rawStringDelimiter;
    // Python: the names this line's import statement adds.
    QStringList importNames;
};

// Colours the program text of every dialect; strings, comments and brackets
// come from a scanner per dialect, the rest from pattern rules.
class CppHighlighter : public QSyntaxHighlighter
{
public:
    CppHighlighter(QTextDocument *document, bool light);
    ~CppHighlighter() override;

    void configureLanguage(bool python, const QJsonArray &commands, bool nxc, bool catalogueCpp, bool basic);
    void setCommandColours(bool coloured, const QColor &plain);
    void rebuildRules(bool light);
    void setPortNames(const QStringList &names);
    void scanImports();

    bool isLight() const { return light; }

    // An edit's re-colouring past its own range stops after a chunk of
    // blocks whose only change is the bracket toggle; the rest follows in
    // chunks from the event loop. The editor arms this around its edits.
    void armCascadeCut(int changeEnd);
    void disarmCascadeCut() { cutsArmed = false; }
    bool cascadePending() const { return !pendingCascade.isNull(); }
    static constexpr int cascadeChunk = 200;
    QSet<QString> importedModuleNames() const { return importedNames; }

protected:
    void highlightBlock(const QString &text) override;

private:
    struct HighlightRule
    {
        QRegularExpression pattern;
        QTextCharFormat format;
    };

    void addRule(const QString &pattern, const QColor &colour,
                 QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption);
    void rebuildModulePattern();
    int scanCFamily(const QString &text, const QColor &stringColour, const QColor &commentColour, BracketBlockData *data);
    int scanPython(const QString &text, const QColor &stringColour, const QColor &commentColour, BracketBlockData *data);
    void scanBasic(const QString &text, const QColor &stringColour, const QColor &commentColour, BracketBlockData *data);
    void highlightPythonImports(const QString &text);
    void highlightBracket(QChar character, int position, BracketBlockData *data);
    QColor pick(const char *dark, const char *lightColour) const;
    QColor commandColour(const QColor &base) const;

    QList<HighlightRule> rules;
    bool light = false;
    bool rulesDirty = true;
    bool colouredCommands = true;
    QColor plainCommandColour{QStringLiteral("#dce4ef")};
    bool python = false;
    bool nxc = false;
    bool catalogueCpp = false;
    bool basic = false;
    QJsonArray commands;
    QRegularExpression portPattern;
    QSet<QString> ownerNames;
    QSet<QString> importedNames;
    QRegularExpression modulePattern;
    QTimer *importTimer = nullptr;
    QTimer *cascadeTimer = nullptr;
    QTextCursor pendingCascade;
    bool cutsArmed = false;
    int cutFrom = 0;
    int passBlocks = 0;

    void continueCascade();
    static QStringList importNamesOf(const QString &text, int previousState);
};

BracketBlockData *bracketDataOf(const QTextBlock &block);
std::optional<Bracket> bracketAt(QTextDocument *document, int position);
QColor indentBackground(int level, bool light);

} // namespace studio
