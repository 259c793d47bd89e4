#pragma once

// The builds for the bricks and controllers as the other controllers start
// them; the builds' controller is the one that answers.

namespace studio {

class BlocksEditor;

class ProgramBuilding
{
public:
    virtual ~ProgramBuilding() = default;
    // The Quelta T2/W2/T3 C and C++ build of the program on show (or of the
    // blocks editor's), uploaded when upload is set.
    virtual void buildT2C(bool upload, BlocksEditor *editor) = 0;
};

} // namespace studio
