#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

namespace studio {

// The web-channel object "kelvarisBridge": a page posts the JSON text of one
// object; texts over the limit (UTF-16 units), malformed JSON and
// non-objects are dropped without a word.
class BlocksMessageBridge : public QObject
{
    Q_OBJECT
public:
    explicit BlocksMessageBridge(QObject *parent = nullptr, int maximumMessageLength = 10485760);

    int maximumMessageLength() const { return maximumLength; }

    Q_INVOKABLE void postMessage(const QString &json);

signals:
    void messageReceived(const QJsonObject &message);

private:
    const int maximumLength;
};

} // namespace studio
