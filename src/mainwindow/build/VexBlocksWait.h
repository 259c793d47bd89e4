#pragma once
// The wait of the window's hidden VEX blocks editor for its page (30 s).

namespace studio {

// A factor for that wait, for tests (1 restores it).
void setVexBlocksWaitScaleForTests(double scale);

} // namespace studio
