#pragma once

// The web pages (blocks and flowchart editors, the 3D page) as the other
// controllers use them; the web pages' controller is the one that answers.

namespace studio {

class Simulation3DPage;

class BlocksEditing
{
public:
    virtual ~BlocksEditing() = default;
    // The 3D page is on show.
    virtual bool isSimulation3DActive() const = 0;
    // The 3D page, once made.
    virtual Simulation3DPage *simulation3DPage() const = 0;
};

} // namespace studio
