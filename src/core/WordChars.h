#pragma once

// What counts as a word in program text: the editor's highlighting and
// completion and the source rewrites agree on it.

#include <QChar>

namespace studio {

inline bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

inline bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

} // namespace studio
