// Program sources come from users and other studios: every scanner and the
// line writer must take any text without crashing or running past its end.
#include "core/DeviceConfiguration.h"

#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QRegularExpressionMatch &match :
         {studio::findCppDeviceHeader(text), studio::findPythonDeviceHeader(text)}) {
        if (match.hasMatch() && match.capturedEnd() > text.size())
            std::abort();
    }
    const studio::DeviceConfiguration basic = studio::parseDeviceHeaderLine(text);
    const QJsonObject robot{{"controller", "EV3"}, {"leftPort", "B"}};
    for (const char *path : {"a.cpp", "a.py", "a.bas"})
        (void)studio::DeviceHeaderLine::write(text, QString::fromLatin1(path), robot);
    (void)studio::applyDeviceConfiguration(robot, basic);
    (void)studio::readSourceDeviceConfiguration(text, true);
    (void)studio::readSourceDeviceConfiguration(text, false);
    return 0;
}
