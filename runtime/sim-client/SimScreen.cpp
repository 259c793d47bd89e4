/*
 * Sends a whole EV3 frame to the studio as one encoded argument and returns the link's reply.
 */
#include "SimScreen.h"

namespace pellamy {

Reply showScreenFrame(Client &link, const studio::Ev3ScreenFrame &frame)
{
    return link.call("screen_frame", {studio::encodeScreenRows(frame)});
}

Reply showScreenFrame(const studio::Ev3ScreenFrame &frame)
{
    return showScreenFrame(client(), frame);
}

} // namespace pellamy
