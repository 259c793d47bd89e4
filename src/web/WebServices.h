#pragma once
// What the main window hands the blocks editor and the 3D page when it
// builds them: the studio's prompts (message boxes, file and input dialogs)
// and, for the 3D page, the Uno pin-table resolver.

namespace studio {

class BlocksEditor;
class Simulation3DPage;
struct Services;

void useServices(BlocksEditor &editor, const Services &services);
void useServices(Simulation3DPage &page, const Services &services);

} // namespace studio
