// Program sources come from users: the C++ masking scanner, the collision
// check and every C-family block reader and writer take any text. The mask
// keeps the text's length and its line breaks.
#include "sources/CPortBlocks.h"
#include "sources/Ev3PortBlock.h"

#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const studio::CppScan scan = studio::scanCppTokens(text);
    // Equal length lets an offset in the mask serve as an offset in the source. It is tested
    // before the loop below, which indexes both texts with the same i.
    if (scan.masked.size() != text.size())
        std::abort();
    // The comparison works both ways: a line break lost from the mask aborts, and so does one
    // added where the source has none.
    for (qsizetype i = 0; i < text.size(); ++i)
        if ((text.at(i) == u'\n') != (scan.masked.at(i) == u'\n'))
            std::abort();
    // Offsets are half-open, so an end equal to text.size() is valid for a marker that closes the
    // text.
    for (const studio::PortBlockMarker &marker : scan.markers)
        if (marker.lineStart < 0 || marker.end > text.size() || marker.lineStart > marker.end)
            std::abort();
    (void)studio::checkPortNameCollisions(scan.masked, {QStringLiteral("left"), QStringLiteral("eye")});
    (void)studio::parseEv3PortBlock(text, false);
    const QJsonObject robot{
        {"controller", "EV3"}, {"motorNames", QJsonObject{{"A", "left"}}}, {"sensorNames", QJsonObject{{"2", "eye"}}}};
    for (bool programPorts : {false, true}) {
        const studio::PortEdit edit = studio::writeEv3PortBlock(text, robot, programPorts);
        // A refused edit must hand back the source exactly as given; without an error the text is
        // free to differ. Both values of programPorts are held to this.
        if (!edit.error.isEmpty() && edit.text != text)
            std::abort();
    }
    (void)studio::mergeSourcePortNames(text, robot);
    (void)studio::parseCPortBlock(text);
    (void)studio::parseNxcPortBlock(text, false);
    (void)studio::parseNxcPortBlock(text, true);
    (void)studio::writeCPortBlock(text, robot, QStringLiteral("T2"));
    (void)studio::writeArduinoPinBlock(text, QJsonObject{{"pins", QJsonObject{{"13", "led"}}}});
    (void)studio::writeNxcPortBlock(text, robot, true);
    return 0;
}
