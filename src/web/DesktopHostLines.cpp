#include "web/DesktopHostLines.h"

#include <QJsonDocument>

#include <cstring>

namespace studio {

namespace {

QJsonObject parseLine(const char *data, qsizetype length)
{
    if (length > DesktopHostLines::maximumLine)
        return QJsonObject();
    return QJsonDocument::fromJson(QByteArray::fromRawData(data, length)).object();
}

// Grows the buffer by doubling through reserve, which reallocates in place;
// append's own growth allocates anew and copies at each step.
void appendTo(QByteArray &buffer, const char *data, qsizetype length)
{
    const qsizetype needed = buffer.size() + length;
    if (needed > buffer.capacity())
        buffer.reserve(qMax(needed, 2 * buffer.capacity()));
    buffer.append(data, length);
}

} // namespace

QList<QJsonObject> DesktopHostLines::take(const QByteArray &bytes)
{
    QList<QJsonObject> lines;
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype at = 0;
    // What waits in the buffer holds no line feed: only the new bytes are searched.
    if (!buffer.isEmpty()) {
        const void *feed = std::memchr(data, '\n', size_t(size));
        if (!feed) {
            appendTo(buffer, data, size);
            return lines;
        }
        const qsizetype length = static_cast<const char *>(feed) - data;
        appendTo(buffer, data, length);
        lines.append(parseLine(buffer.constData(), buffer.size()));
        clear();
        at = length + 1;
    }
    // Whole lines of this read are parsed where they lie.
    while (at < size) {
        const void *feed = std::memchr(data + at, '\n', size_t(size - at));
        if (!feed) {
            appendTo(buffer, data + at, size - at);
            break;
        }
        const qsizetype length = static_cast<const char *>(feed) - (data + at);
        lines.append(parseLine(data + at, length));
        at += length + 1;
    }
    return lines;
}

void DesktopHostLines::clear()
{
    // The memory stays for the next line that spans reads (at most the line
    // limit and one read: more kills the host).
    buffer.resize(0);
}

QByteArray DesktopHostLines::frame(const QJsonObject &message)
{
    QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact);
    if (line.size() > maximumLine)
        return QByteArray();
    line.append('\n');
    return line;
}

} // namespace studio
