/*
 * Checks the length of each posted text before parsing it, and passes on by signal just those that
 * hold a JSON object.
 */
#include "web/BlocksMessageBridge.h"

#include <QJsonDocument>

namespace studio {

BlocksMessageBridge::BlocksMessageBridge(QObject *parent, int maximumMessageLength)
    : QObject(parent)
    , maximumLength(maximumMessageLength)
{}

void BlocksMessageBridge::postMessage(const QString &json)
{
    if (json.size() > maximumLength)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    if (document.isObject())
        emit messageReceived(document.object());
}

} // namespace studio
