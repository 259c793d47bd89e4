#pragma once

// The lexer of the fast build's C++ subset and the error both it and the
// parser throw. Internal to the ev3vm library.

#include "ev3vm/EV3VmSyntax.h"

#include <QSet>

namespace EV3VmSyntax {

struct SyntaxError
{
    QString message;
    quint32 line = 0;
};

[[noreturn]] void throwSyntaxError(quint32 line, const QString &text);

const QSet<QString> &cppKeywords();

struct Lexer
{
    explicit Lexer(const QString &text)
        : source(text)
    {}
    const QString &source;
    QList<Token> tokens;
    qint64 position = 0;
    quint32 line = 1;
    bool atLineStart = true;
    bool portBlockSeen = false;
    bool generated = false;

    QChar at(qint64 i) const { return i < source.size() ? source.at(i) : QChar(); }
    QChar peek(qint64 offset = 0) const { return at(position + offset); }
};

QList<Token> tokenize(Lexer &lx);

} // namespace EV3VmSyntax
