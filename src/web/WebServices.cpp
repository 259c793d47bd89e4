/*
 * Passes the shared services on to the editor and the 3D page, leaving their prompts alone when
 * none are supplied.
 */
#include "web/WebServices.h"

#include "web/BlocksEditor.h"
#include "web/Simulation3DPage.h"

#include "world/Services.h"

namespace studio {

void useServices(BlocksEditor &editor, const Services &services)
{
    if (services.prompts)
        editor.setPrompts(services.prompts);
}

void useServices(Simulation3DPage &page, const Services &services)
{
    if (services.prompts)
        page.setPrompts(services.prompts);
    page.setUnoPinResolver(services.unoPinResolver);
}

} // namespace studio
