#pragma once

#include <QString>

namespace studio::Localization {

// Translates the text runs of an HTML fragment into the current language,
// leaving markup, comments and code-like elements (code, pre, style, script,
// svg) as they are; a translated run keeps the whitespace around it.
QString translateHtml(const QString &html);

} // namespace studio::Localization
