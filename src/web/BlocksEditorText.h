#pragma once
// What the blocks editor's files share.

#include <QJsonObject>
#include <QString>

namespace studio::blockseditor {

// The text under key, or the empty text.
inline QString str(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

} // namespace studio::blockseditor
