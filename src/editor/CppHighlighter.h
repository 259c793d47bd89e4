#pragma once

#include <QColor>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QSyntaxHighlighter>
#include <QTextBlockUserData>
#include <QTextCharFormat>
#include <QTextCursor>

#include <memory>
#include <optional>

class QTimer;

namespace studio {

struct Bracket
{
    int position = 0;
    QChar character;
    bool mismatched = false;
};

// Python: how many blocks import each module name, kept by the blocks' data.
struct ImportTally
{
    QHash<QString, int> counts;
};

// The brackets of one block and what it carries to the next.
class BracketBlockData : public QTextBlockUserData
{
public:
    ~BracketBlockData() override;
    // Counts importNames in the tally until the block or its data goes.
    void countImports(const std::shared_ptr<ImportTally> &tally);

    QList<Bracket> brackets;
    QString openBrackets;
    QString rawStringDelimiter;
    // What the block was coloured from: the scanner state, open brackets and
    // raw string delimiter the block before it handed on.
    int inputState = 0;
    QString inputBrackets;
    QString inputRawDelimiter;
    // Python: the names this line's import statement adds.
    QStringList importNames;

private:
    std::shared_ptr<ImportTally> tally;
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

    // An edit colours at most a chunk of blocks from its first one; the
    // blocks after that keep their old colours and follow in chunks from the
    // event loop, or at once when the view needs them (highlightThrough).
    // The editor arms this around its edits.
    void armCascadeCut(int changeStart, int changeEnd = -1);
    void disarmCascadeCut() { cutsArmed = false; }
    bool cascadePending() const { return !pendingCascade.isNull(); }
    // Colours every waiting block up to and including the given one.
    void highlightThrough(const QTextBlock &last);
    // Recolours the document: the first chunk now, the rest as above.
    void rehighlightLazily();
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
    int scanCFamily(const QString &text, const QColor &stringColour, const QColor &commentColour,
                    BracketBlockData *data);
    bool continueCarried(const QString &text, int &index, int &state, const QColor &stringColour,
                         const QColor &commentColour, BracketBlockData *data);
    void colourRawOpener(const QString &text, int &index, int &state, const QColor &stringColour,
                         BracketBlockData *data);
    int scanPython(const QString &text, const QColor &stringColour, const QColor &commentColour,
                   BracketBlockData *data);
    void scanBasic(const QString &text, const QColor &stringColour, const QColor &commentColour,
                   BracketBlockData *data);
    void highlightPythonImports(const QString &text);
    void highlightBracket(QChar character, int position, BracketBlockData *data);
    void applyRules(const QString &text);
    BracketBlockData *startBracketData();
    void storeBlockState(int state, BracketBlockData *data);
    QColor pick(const char *dark, const char *lightColour) const;
    void addBasicRules(const QColor &keyword, const QColor &number);
    void addNxcRules(const QColor &keyword, const QColor &number, const QColor &constant);
    void addPythonRules(const QColor &keyword, const QColor &number, const QColor &type);
    void addCppRules(const QColor &keyword, const QColor &number, const QColor &type, const QColor &constant);
    void addEv3Rules(const QColor &type, const QColor &constant);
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
    std::shared_ptr<ImportTally> imports = std::make_shared<ImportTally>();
    QTimer *cascadeTimer = nullptr;
    QTextCursor pendingCascade;
    bool cutsArmed = false;
    int cutLimit = 0;
    int editEnd = -1;
    bool passDeferred = false;
    int passLast = -1;

    void continueCascade();
    void deferBlock();
    QTextBlock firstWaitingBlock(int lastNumber) const;
    void runPass(const QTextBlock &block, int limit);
    static QStringList importNamesOf(const QString &text, int previousState);
};

BracketBlockData *bracketDataOf(const QTextBlock &block);
std::optional<Bracket> bracketAt(QTextDocument *document, int position);
QColor indentBackground(int level, bool light);

} // namespace studio
