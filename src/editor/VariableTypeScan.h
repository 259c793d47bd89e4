// The variables of a C++ program text whose declared type is one of a set of
// classes, for member completion after "name.". The text is scanned once;
// a later edit that adds or removes no comment, string or statement marks
// rescans only the statement it falls in, with the same result as a scan
// of the whole new text.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <vector>

namespace studio {

class VariableTypeScan
{
public:
    // The classes the table keeps variables of; forgets the text.
    void setOwners(const QSet<QString> &owners);
    // Scans `text` afresh.
    void scan(const QString &text);
    // Forgets the text: the next use scans afresh.
    void invalidate();
    bool isValid() const { return valid; }
    // The text last scanned, edits included.
    const QString &text() const { return source; }
    // Replaces `removed` characters at `position` of the scanned text by
    // `added`, rescanning only what the edit can change; an edit that may
    // change more leaves the table invalid.
    void edit(qsizetype position, qsizetype removed, const QString &added);
    // Declared type by variable name; the last declaration of a name wins.
    QHash<QString, QString> types() const;
    // Scans since construction that read the whole text.
    int fullScans() const { return fullScanCount; }

private:
    struct Noise
    {
        qsizetype start = 0; // in the text
        qsizetype end = 0;
        qsizetype cleanStart = 0; // of its blank in the cleaned text
    };
    struct Declaration
    {
        qsizetype at = 0; // in the cleaned text
        QString name;
        QString type;
    };
    void declarationsIn(qsizetype from, qsizetype to, std::vector<Declaration> &found) const;

    QSet<QString> owners;
    bool valid = false;
    QString source;
    // The text with comments and string literals blanked to one space each.
    QString cleaned;
    std::vector<Noise> noise;
    // Places of ';', '{' and '}' in the cleaned text: no declaration, nor
    // any attempt at one, reaches across them.
    std::vector<qsizetype> marks;
    std::vector<Declaration> declarations;
    int fullScanCount = 0;
};

} // namespace studio
