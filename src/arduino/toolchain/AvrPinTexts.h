// The pin voltages of a reply to the AVR helper as one JSON object, written
// from each pin's kept key text and the texts of its last few values.
#pragma once

#include <QByteArray>

#include <cstring>
#include <vector>

namespace studio::arduino {

struct AvrPinText
{
    QByteArray json; // "name":
    static constexpr int kNumbers = 4;
    double value[kNumbers] = {};
    QByteArray number[kNumbers];
    int numbers = 0;
    int nextNumber = 0;
    int shown = 0; // the number written last

    // Shows v: a pin goes back and forth between a few levels, so their texts
    // are kept; write(out, v) makes one that is not. Gives the length of the
    // key and number texts.
    template <class Write> qsizetype show(double v, Write &&write)
    {
        int n = 0;
        while (n < numbers && std::memcmp(&value[n], &v, sizeof v) != 0)
            ++n;
        if (n == numbers) {
            n = numbers < kNumbers ? numbers++ : nextNumber++ % kNumbers;
            value[n] = v;
            number[n].resize(0);
            write(number[n], v);
        }
        shown = n;
        return json.size() + number[n].size();
    }
};

// The room writeShown needs for `count` texts whose show() gave `texts` in all.
inline qsizetype shownLength(size_t count, qsizetype texts)
{
    return 2 + texts + (count > 1 ? qsizetype(count) - 1 : 0);
}

// Writes {"a":1,"b":2} of the first `count` texts' shown numbers at `p`.
template <class Text> void writeShown(char *p, const std::vector<Text> &texts, size_t count)
{
    *p++ = '{';
    for (size_t i = 0; i < count; ++i) {
        const AvrPinText &t = texts[i];
        if (i > 0)
            *p++ = ',';
        std::memcpy(p, t.json.constData(), size_t(t.json.size()));
        p += t.json.size();
        const QByteArray &number = t.number[t.shown];
        std::memcpy(p, number.constData(), size_t(number.size()));
        p += number.size();
    }
    *p = '}';
}

} // namespace studio::arduino
