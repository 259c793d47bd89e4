// The texts of pin maps as JSON objects, and the inputs' text kept in place
// from one reply to the next.
#include "AvrSimulator.h"

#include <QJsonDocument>

#include <charconv>
#include <cmath>
#include <cstring>

namespace studio::arduino {

namespace {

// Whole numbers below 2^53 without a fraction, as QJsonDocument writes them.
void appendPinNumber(QByteArray &out, double value)
{
    // written in place: no text made for it first
    char digits[40];
    char *end;
    if (std::fabs(value) >= 9007199254740992.0) {
        // whole, written as its shortest digits padded with zeros
        out.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
        return;
    }
    if (std::floor(value) == value)
        end = std::to_chars(digits, digits + sizeof digits, qint64(value)).ptr;
    else // the shortest text that reads back, as QByteArray::number(value, 'g', shortest) writes it
        end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, qsizetype(end - digits));
}

// A name JSON writes without escapes.
bool isPlainPinName(QStringView name)
{
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u >= 0x7f || u == '"' || u == '\\')
            return false;
    }
    return true;
}

// One "name":number entry; false for a name that JSON would escape.
bool appendPinEntry(QByteArray &out, const QString &name, double value)
{
    out.append(out.size() > 1 ? ",\"" : "\"");
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u >= 0x7f || u == '"' || u == '\\')
            return false;
        out.append(char(u));
    }
    out.append("\":");
    appendPinNumber(out, value);
    return true;
}

} // namespace

QByteArray pinMapJson(const QJsonObject &pins)
{
    QByteArray out;
    out.reserve(pins.size() * 16 + 2);
    out.append('{');
    for (auto it = pins.begin(); it != pins.end(); ++it) {
        const QJsonValue value = it.value();
        if (!value.isDouble() || !std::isfinite(value.toDouble()) || !appendPinEntry(out, it.key(), value.toDouble()))
            return QJsonDocument(pins).toJson(QJsonDocument::Compact);
    }
    return out.append('}');
}

QByteArray pinMapJson(const QMap<QString, double> &pins)
{
    QByteArray out;
    out.reserve(pins.size() * 16 + 2);
    out.append('{');
    for (auto it = pins.begin(); it != pins.end(); ++it) {
        if (std::isfinite(it.value()) && !appendPinEntry(out, it.key(), it.value())) {
            QJsonObject volts;
            for (auto v = pins.begin(); v != pins.end(); ++v)
                if (std::isfinite(v.value()))
                    volts.insert(v.key(), v.value());
            return QJsonDocument(volts).toJson(QJsonDocument::Compact);
        }
    }
    return out.append('}');
}

bool AvrSimulator::writeInputsText(const QMap<QString, double> &volts)
{
    // As isValidPinMap of the object the map makes.
    if (volts.size() > 256)
        return false;
    if (writtenTexts > 0 && writtenTexts == size_t(volts.size())) {
        const TextRewrite rewrite = rewriteInputNumbers(volts);
        if (rewrite == TextRewrite::Done)
            return true;
        if (rewrite == TextRewrite::Refused) {
            writtenTexts = 0;
            return false;
        }
    }
    writtenTexts = 0;
    return writeInputTexts(volts);
}

// The keys of the text written last: only the numbers that moved are shown
// again, put in place (the rest moved along when one's length changes).
AvrSimulator::TextRewrite AvrSimulator::rewriteInputNumbers(const QMap<QString, double> &volts)
{
    QByteArray &out = repliedMapJson;
    qsizetype shift = 0;
    PinText *text = inputTexts.data();
    // most numbers stay: a look at each key and value, nothing else
    for (auto it = volts.cbegin(), end = volts.cend(); it != end; ++it, ++text) {
        PinText &t = *text;
        const QString &key = it.key();
        if (!(t.key.constData() == key.constData() && t.key.size() == key.size()) && t.key != key)
            return TextRewrite::KeysDiffer;
        t.at += shift;
        const double v = it.value();
        if (std::memcmp(&t.value[t.shown], &v, sizeof v) == 0)
            continue;
        if (!std::isfinite(v) || std::fabs(v) > 100000)
            return TextRewrite::Refused;
        const qsizetype before = t.number[t.shown].size();
        t.show(v, appendPinNumber);
        const QByteArray &number = t.number[t.shown];
        const qsizetype after = number.size();
        if (after != before) {
            const qsizetype size = out.size();
            if (after > before)
                out.resize(size + after - before);
            char *p = out.data();
            std::memmove(p + t.at + after, p + t.at + before, size_t(size - t.at - before));
            if (after < before)
                out.resize(size + after - before);
            shift += after - before;
        }
        std::memcpy(out.data() + t.at, number.constData(), size_t(after));
    }
    return TextRewrite::Done;
}

// Every text made again from the map; false for a key or value the helper
// cannot take.
bool AvrSimulator::writeInputTexts(const QMap<QString, double> &volts)
{
    QByteArray &out = repliedMapJson;
    bool plain = true;
    size_t k = 0;
    qsizetype length = 0;
    for (auto it = volts.cbegin(); it != volts.cend(); ++it, ++k) {
        const QString &key = it.key();
        const double v = it.value();
        if (key.isEmpty() || key.size() > 32 || !std::isfinite(v) || std::fabs(v) > 100000)
            return false;
        if (k == inputTexts.size())
            inputTexts.emplace_back();
        PinText &t = inputTexts[k];
        // Maps of one set of keys share the keys' characters.
        if (!(t.key.constData() == key.constData() && t.key.size() == key.size()) && t.key != key) {
            t = PinText();
            t.key = key;
            t.plain = isPlainPinName(key);
            if (t.plain)
                t.json = '"' + key.toLatin1() + "\":";
        }
        if (!t.plain) {
            plain = false;
            continue;
        }
        length += t.show(v, appendPinNumber);
    }
    if (!plain) {
        out = pinMapJson(volts);
        return true;
    }
    // the texts put in place at once
    out.resize(shownLength(k, length));
    writeShown(out.data(), inputTexts, k);
    // where each number stands, for the next map of these keys
    qsizetype at = 1;
    for (size_t i = 0; i < k; ++i) {
        PinText &t = inputTexts[i];
        at += (i > 0 ? 1 : 0) + t.json.size();
        t.at = at;
        at += t.number[t.shown].size();
    }
    writtenTexts = k;
    return true;
}

} // namespace studio::arduino
