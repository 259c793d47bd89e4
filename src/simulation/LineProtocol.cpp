/*
 * Turns a received line into a command name with arguments, and a result or error into one reply
 * line. Lines are split at tabs before the fields are percent-decoded, and replies are
 * percent-encoded, so tabs and line ends inside a text cannot be mistaken for separators. No state
 * is kept between calls except in buffers the caller passes in, which parsing overwrites and
 * replies are appended to.
 */
#include "simulation/LineProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringDecoder>

#include <charconv>

namespace studio::lineprotocol {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Explicit ASCII ranges keep the result independent of the C locale, unlike isalnum.
bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
           || c == '_' || c == '~';
}

// Appends the decoded field to out.
void appendPercentDecoded(QByteArray &out, QByteArrayView field)
{
    const qsizetype n = field.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = field[i];
        // Both digits must lie inside the field, so a trailing "%4" is copied as it is. Decoded
        // bytes are not scanned again: "%2541" becomes "%41".
        if (c == '%' && i + 2 < n) {
            const int hi = hexValue(field[i + 1]);
            const int lo = hexValue(field[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.append(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.append(c);
    }
}

} // namespace

QByteArray percentDecode(const QByteArray &field)
{
    // Returning the field itself shares its data, so the common case allocates nothing.
    if (!field.contains('%'))
        return field;
    QByteArray out;
    out.reserve(field.size());
    appendPercentDecoded(out, field);
    return out;
}

namespace {

// Writes the encoded bytes into room made once at the end of out (three
// bytes a byte at most), then cuts out back to what was written.
template <typename Unit> void appendEncodedUnits(QByteArray &out, const Unit *units, qsizetype n)
{
    static const char digits[] = "0123456789ABCDEF";
    const qsizetype start = out.size();
    out.resize(start + 3 * n);
    char *p = out.data() + start;
    for (qsizetype i = 0; i < n; ++i) {
        // Lossless for both unit types: UTF-16 units arrive here only when all are below 0x80. For
        // UTF-8 the unsigned value keeps the digit indexes in 0 to 15; the bytes C3 A9 become
        // "%C3%A9".
        const auto c = static_cast<unsigned char>(units[i]);
        if (isUnreserved(c)) {
            *p++ = char(c);
        } else {
            *p++ = '%';
            *p++ = digits[c >> 4];
            *p++ = digits[c & 15];
        }
    }
    // The new length is measured from the start of the buffer, so text already in out is
    // preserved.
    out.resize(p - out.constData());
}

} // namespace

void appendPercentEncoded(QByteArray &out, const QString &text)
{
    // Most replies are ASCII: those need no UTF-8 copy of the text. (utf16()
    // would copy a literal's text to end it with a zero.)
    const char16_t *utf16 = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    bool ascii = true;
    for (qsizetype i = 0; i < n && ascii; ++i)
        ascii = utf16[i] < 0x80;
    if (ascii) {
        appendEncodedUnits(out, utf16, n);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    appendEncodedUnits(out, utf8.constData(), utf8.size());
}

QByteArray percentEncode(const QString &text)
{
    QByteArray out;
    appendPercentEncoded(out, text);
    return out;
}

QString resultText(const QVariant &result)
{
    if (!result.isValid() || result.isNull())
        return {};
    switch (result.typeId()) {
    case QMetaType::Bool: return result.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float: return QString::number(result.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QJsonArray:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonValue: {
        // Containers pass through QJsonValue to share one path. Compact JSON has no line breaks,
        // and a QJsonValue holding a plain string gives its text without quotes.
        const QJsonValue v = QJsonValue::fromVariant(result);
        if (v.isArray())
            return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        if (v.isObject())
            return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
        return v.toVariant().toString();
    }
    default: return result.toString();
    }
}

void assignUtf8(QString &out, QByteArrayView bytes)
{
    // Stateless and skipping a leading BOM, as QString::fromUtf8 reads.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // requiredSpace is an upper bound, so the string is first made large enough and then cut to
    // what the decoder wrote.
    out.resize(decoder.requiredSpace(bytes.size()));
    QChar *begin = out.data();
    QChar *end = decoder.appendToBuffer(begin, bytes);
    out.resize(end - begin);
}

void parseCommand(QByteArrayView line, CommandScratch &scratch)
{
    if (line.endsWith('\r'))
        line.chop(1);
    CommandLine &out = scratch.command;
    // A line without a tab is all name and has no arguments; a tab at the very end adds one empty
    // argument.
    qsizetype tab = line.indexOf('\t');
    assignUtf8(out.name, line.first(tab < 0 ? line.size() : tab));
    qsizetype count = 0;
    while (tab >= 0) {
        const qsizetype start = tab + 1;
        tab = line.indexOf('\t', start);
        const QByteArrayView field = line.sliced(start, (tab < 0 ? line.size() : tab) - start);
        // Strings left from earlier lines are overwritten in place, and the list grows only when
        // this line has more arguments than it holds.
        if (count == out.arguments.size())
            out.arguments.append(QString());
        QString &argument = out.arguments[count++];
        if (field.contains('%')) {
            // resize(0) keeps the allocated buffer for the next field, where clear() would release
            // it.
            scratch.decoded.resize(0);
            appendPercentDecoded(scratch.decoded, field);
            assignUtf8(argument, scratch.decoded);
        } else {
            assignUtf8(argument, field);
        }
    }
    // Drops arguments left over from a longer line: after three arguments, a line with one must
    // not still show the other two.
    if (out.arguments.size() > count)
        out.arguments.resize(count);
}

CommandLine parseCommand(QByteArray line)
{
    // The view refers to the by-value parameter, which outlives the call; the result is moved out
    // of the local scratch.
    CommandScratch scratch;
    parseCommand(QByteArrayView(line), scratch);
    return std::move(scratch.command);
}

void appendReply(QByteArray &out, const QVariant &result, const QString &error)
{
    // A non-empty error takes precedence, and the result is then ignored.
    if (!error.isEmpty()) {
        out.append("ERR\t");
        appendPercentEncoded(out, error);
        out.append('\n');
        return;
    }
    out.append("OK\t");
    // Whole numbers are written straight into the reply; their text needs no
    // encoding ("-" and digits are unreserved).
    char digits[24];
    // The longest 64-bit values take 20 characters, so the 24-byte buffer always suffices and the
    // conversion cannot fail.
    std::to_chars_result written{};
    switch (result.typeId()) {
    case QMetaType::Bool:
        out.append(result.toBool() ? '1' : '0');
        out.append('\n');
        return;
    case QMetaType::Int: written = std::to_chars(digits, digits + sizeof digits, result.toInt()); break;
    case QMetaType::UInt: written = std::to_chars(digits, digits + sizeof digits, result.toUInt()); break;
    case QMetaType::LongLong: written = std::to_chars(digits, digits + sizeof digits, result.toLongLong()); break;
    case QMetaType::ULongLong: written = std::to_chars(digits, digits + sizeof digits, result.toULongLong()); break;
    // An invalid result also ends up here and gives an empty value: "OK", a tab and the line end.
    default:
        appendPercentEncoded(out, resultText(result));
        out.append('\n');
        return;
    }
    out.append(digits, written.ptr - digits);
    out.append('\n');
}

} // namespace studio::lineprotocol
