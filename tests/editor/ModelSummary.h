// What a code model's scan finds, as text, for comparing two models.
#pragma once

#include "editor/CodeModel.h"

#include <QStringList>

namespace studio {

// Everything a model's scan finds, in the order it keeps it.
inline QString summary(CodeModel &model)
{
    // The fields below are read directly, so the scan has to run first; the model is therefore
    // taken by non-const reference.
    model.ensureScanned();
    QStringList lines{QStringLiteral("masked ") + model.maskedText};
    QStringList names = model.signatures.keys();
    // Signature names, classes, declared names and aliases are sorted, so the text does not depend
    // on the key order of their containers. Scopes are left as stored, and their order counts in a
    // comparison.
    names.sort();
    for (const QString &name : std::as_const(names)) {
        // For a name f with parameters a and b and hasSelf set, the line reads sig f(a|b) self.
        for (const CodeSignature &signature : model.signatures.value(name))
            lines.append(QStringLiteral("sig %1(%2)%3")
                             .arg(name, signature.parameters.join(QLatin1Char('|')),
                                  signature.hasSelf ? QStringLiteral(" self") : QString()));
    }
    QStringList classes = model.classNames.values();
    classes.sort();
    lines.append(QStringLiteral("classes ") + classes.join(QLatin1Char(' ')));
    for (const CodeScope &scope : std::as_const(model.scopes))
        lines.append(QStringLiteral("scope %1 %2-%3%4")
                         .arg(scope.name)
                         .arg(scope.start)
                         .arg(scope.end)
                         .arg(scope.isClass ? " class" : ""));
    QStringList declared = model.declaredTypes.uniqueKeys();
    declared.sort();
    // A name may be declared more than once; uniqueKeys lists it once and values fetches each of
    // its declarations.
    for (const QString &name : std::as_const(declared)) {
        for (const DeclaredType &type : model.declaredTypes.values(name))
            lines.append(QStringLiteral("type %1@%2 %3").arg(name).arg(type.position).arg(type.type));
    }
    QStringList aliases = model.aliases.keys();
    aliases.sort();
    for (const QString &alias : std::as_const(aliases))
        lines.append(QStringLiteral("alias %1=%2").arg(alias, model.aliases.value(alias)));
    return lines.join(QLatin1Char('\n'));
}

} // namespace studio
