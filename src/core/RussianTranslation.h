#pragma once

namespace studio::RussianTranslation {

// Gives Qt's standard dialogs Russian texts: Qt's own catalogue (for "ru")
// and a fallback table of the commonest dialog words, which for other
// languages is routed through the language file. A second call does nothing.
void install();

} // namespace studio::RussianTranslation
