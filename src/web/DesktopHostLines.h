#pragma once
// The JSON-lines framing of the 3D desktop host: one compact JSON object a
// line, each way at most 64 MiB. Incoming bytes are buffered until their
// line feed; the search for it starts where the last one stopped, so a long
// line fed in small reads is scanned once.

#include <QByteArray>
#include <QJsonObject>
#include <QList>

namespace studio {

class DesktopHostLines
{
public:
    static constexpr qsizetype maximumLine = 67108864;

    // Adds bytes read from the host; returns the objects of every line now
    // complete, in order. A line longer than the limit, or one that is not a
    // JSON object, gives an empty object.
    QList<QJsonObject> take(const QByteArray &bytes);

    // More than the limit waits for its line feed: the host must be stopped.
    bool overflowing() const { return buffer.size() > maximumLine; }
    qsizetype waiting() const { return buffer.size(); }
    void clear();

    // The message as one line, or empty when it is longer than the limit.
    static QByteArray frame(const QJsonObject &message);

private:
    QByteArray buffer; // the start of a line whose line feed has not come
};

} // namespace studio
