// The empty line table of the first link (program_lines.cmake).
#include "line_table.h"

extern "C" const pellamy::detail::LineEntry pellamy_line_table[] = {{0, 0}};
extern "C" const unsigned pellamy_line_count = 0;
