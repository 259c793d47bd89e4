#pragma once

#include <QString>

namespace studio::arduino {

// The helper's own text in the studio's interface language: the file that
// KELVARIS_MESSAGES names (absent for Russian) maps each Russian text to its
// translation, looked up as the studio does (exactly, then without outer
// white space, then with inner runs of white space made one blank). A text
// without an entry stays Russian.
QString tr(const char *russian);

// Drops the table read from KELVARIS_MESSAGES so tests can change it.
void resetHelperTextsForTests();

} // namespace studio::arduino
