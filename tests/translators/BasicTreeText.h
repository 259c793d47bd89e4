#pragma once
// One line of text for a program-tree expression, for comparing trees in tests:
// calls, operators and casts as head(children), strings quoted, casts as <type>.

#include "ev3vm/EV3VmSyntax.h"

#include <QStringList>

inline QString treeText(const EV3VmSyntax::Expression &e)
{
    QString head = e.text;
    if (e.kind == EV3VmSyntax::StringExpression)
        head = QLatin1Char('"') + e.text + QLatin1Char('"');
    if (e.kind == EV3VmSyntax::CastExpression)
        head = QLatin1Char('<') + e.text + QLatin1Char('>');
    if (e.kind == EV3VmSyntax::CallExpression || e.kind == EV3VmSyntax::UnaryExpression
        || e.kind == EV3VmSyntax::BinaryExpression || e.kind == EV3VmSyntax::CastExpression
        || e.kind == EV3VmSyntax::ConditionalExpression) {
        QStringList parts;
        for (const auto &c : e.children)
            parts.append(treeText(c));
        return head + QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return head;
}
