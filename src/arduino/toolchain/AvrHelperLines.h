// Strict readers of the AVR helper's "io", "bus-log", "i2c" and "step" event lines in the one
// form the helper writes them (members in order, names ascending without
// escapes, plain numbers). Each gives false for any other line, which then
// goes to the general JSON reader; a line they take reads as QJsonDocument
// reads it. Names view the line (or a text the reader kept from an earlier
// one) until the reader's next line.
#pragma once

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace studio::arduino {

using AvrPinValues = std::vector<std::pair<std::string_view, double>>;

// The places of pin-name lists as lines bring them (place(name) gives one),
// the last few lists kept: the bus pins turn between output and input, so
// the lists come back. `id`, when not 0, names the text the list was read
// from (AvrIoLine): a list of a known id is found without comparing names.
class AvrPinPlaces
{
public:
    template <typename Place> const std::vector<int> &of(const AvrPinValues &pins, Place place, std::uint64_t id = 0)
    {
        if (id) {
            for (std::size_t n = 0; n < m_lists.size(); ++n) {
                const std::size_t k = (m_last + n) % m_lists.size();
                if (m_lists[k].id == id) {
                    m_last = k;
                    return m_lists[k].places;
                }
            }
        }
        if (m_last < m_lists.size() && same(m_lists[m_last], pins)) {
            m_lists[m_last].id = id;
            return m_lists[m_last].places;
        }
        for (std::size_t k = 0; k < m_lists.size(); ++k) {
            if (same(m_lists[k], pins)) {
                m_last = k;
                m_lists[k].id = id;
                return m_lists[k].places;
            }
        }
        if (m_lists.size() < kLists) {
            m_last = m_lists.size();
            m_lists.emplace_back();
        } else {
            m_last = m_next++ % kLists;
        }
        List &list = m_lists[m_last];
        list.id = id;
        list.names.resize(pins.size());
        list.places.resize(pins.size());
        for (std::size_t i = 0; i < pins.size(); ++i) {
            list.names[i].assign(pins[i].first);
            list.places[i] = place(pins[i].first);
        }
        return list.places;
    }

private:
    struct List
    {
        std::vector<std::string> names;
        std::vector<int> places;
        std::uint64_t id = 0;
    };
    static constexpr std::size_t kLists = 8;
    static bool same(const List &list, const AvrPinValues &pins)
    {
        if (list.names.size() != pins.size())
            return false;
        for (std::size_t i = 0; i < pins.size(); ++i) {
            if (list.names[i] != pins[i].first)
                return false;
        }
        return true;
    }
    std::vector<List> m_lists;
    std::size_t m_last = 0; // the one found last
    std::size_t m_next = 0;
};

// The texts of the last few pins objects a reader took and what they read
// as: the helper mostly sends the objects it sent before, so one compare of
// the bytes reads them. A text that begins the rest of a line reads as it
// did (a pins object ends at its own closing brace). Copies start empty.
class AvrPinsTexts
{
public:
    struct Text
    {
        std::string text;
        AvrPinValues values; // names view `text`
        std::uint64_t id = 0;
        std::size_t probe = 0; // of 8 bytes compared first (texts of 8 bytes or more)
    };

    AvrPinsTexts() = default;
    AvrPinsTexts(const AvrPinsTexts &) {}
    AvrPinsTexts &operator=(const AvrPinsTexts &)
    {
        m_used = m_next = m_last = 0;
        return *this;
    }

    // The kept text that `size` bytes at `at` begin with. Tried first: the
    // one that came after the last one found the time before (the objects
    // mostly come back in turn), then from the last one on.
    const Text *find(const char *at, std::size_t size) const
    {
        // The eight bytes at the text's probe first (where it parts from
        // the text kept before it), then the whole text.
        const auto begins = [&](const Text &t) {
            const std::size_t n = t.text.size();
            if (n > size)
                return false;
            if (n >= 8) {
                std::uint64_t a, b;
                std::memcpy(&a, t.text.data() + t.probe, 8);
                std::memcpy(&b, at + t.probe, 8);
                if (a != b)
                    return false;
            }
            return std::memcmp(t.text.data(), at, n) == 0;
        };
        const std::size_t guess = m_used ? m_after[m_last] : kTexts;
        if (guess < m_used && begins(m_texts[guess])) {
            m_last = guess;
            return &m_texts[guess];
        }
        for (std::size_t n = 0, k = m_last; n < m_used; ++n, k = k + 1 == m_used ? 0 : k + 1) {
            if (k != guess && begins(m_texts[k])) {
                m_after[m_last] = k;
                m_last = k;
                return &m_texts[k];
            }
        }
        return nullptr;
    }
    // Keeps a text that read as `values` (views into the text); its id.
    std::uint64_t keep(const char *at, std::size_t size, const AvrPinValues &values)
    {
        Text &t = m_texts[m_used < kTexts ? m_used++ : m_next++ % kTexts];
        // its probe: where it first parts from the text found or kept last
        std::size_t probe = 0;
        if (m_used > 1) {
            const std::string &before = m_texts[m_last].text;
            while (probe < size && probe < before.size() && before[probe] == at[probe])
                ++probe;
        }
        t.probe = size >= 8 ? std::min(probe, size - 8) : 0;
        t.text.assign(at, size);
        t.values.resize(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            t.values[i] = {std::string_view(t.text.data() + (values[i].first.data() - at), values[i].first.size()),
                           values[i].second};
        t.id = s_ids.fetch_add(1, std::memory_order_relaxed) + 1;
        const std::size_t k = std::size_t(&t - m_texts);
        m_after[k] = kTexts;
        if (m_used > 1)
            m_after[m_last] = k;
        m_last = k;
        return t.id;
    }

private:
    static constexpr std::size_t kTexts = 8;
    Text m_texts[kTexts];
    std::size_t m_used = 0;
    std::size_t m_next = 0;
    mutable std::size_t m_last = 0;
    // By text: the one found next after it the last time (kTexts: none).
    mutable std::size_t m_after[kTexts] = {};
    // Ids are never given twice in a process, whichever reader keeps the text.
    static inline std::atomic<std::uint64_t> s_ids{0};
};

class AvrLineReader
{
protected:
    void begin(std::string_view line)
    {
        m_at = line.data();
        m_end = line.data() + line.size();
    }
    // Where the reading is.
    const char *at() const { return m_at; }
    // The rest is nothing or the line's end.
    bool done() { return (m_at == m_end || take('\n')) && m_at == m_end; }
    bool take(std::string_view text)
    {
        if (size_t(m_end - m_at) < text.size() || std::memcmp(m_at, text.data(), text.size()) != 0)
            return false;
        m_at += text.size();
        return true;
    }
    // A literal's bytes compared inline (its length known here).
    template <std::size_t N> bool take(const char (&text)[N])
    {
        constexpr std::size_t n = N - 1;
        if (std::size_t(m_end - m_at) < n || std::memcmp(m_at, text, n) != 0)
            return false;
        m_at += n;
        return true;
    }
    bool take(char c)
    {
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }
    bool digits()
    {
        const char *from = m_at;
        while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        return m_at != from;
    }
    // Strict JSON numbers without an exponent; QJsonDocument reads whole ones
    // as integers, so -0 is 0.
    bool number(double *out)
    {
        // most are whole, unsigned and short (ids, cycles, 0 and 5 V): summed and done
        if (whole(out))
            return true;
        const char *from = m_at;
        const bool minus = take('-');
        // the whole part summed up as it is read (wrapping past 19 digits, used up to 15)
        std::uint64_t sum = 0;
        if (take('0')) {
            if (m_at != m_end && *m_at >= '0' && *m_at <= '9')
                return false;
        } else {
            const char *first = m_at;
            for (; m_at != m_end && *m_at >= '0' && *m_at <= '9'; ++m_at)
                sum = sum * 10 + std::uint64_t(*m_at - '0');
            if (m_at == first)
                return false;
        }
        const char *whole = m_at;
        if (take('.') && !digits())
            return false;
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E'))
            return false;
        // a whole number of up to 15 digits is exact as it is summed up (ids, cycles, 0 and 5 V)
        if (m_at == whole && m_at - from <= 15) {
            const double v = double(sum);
            *out = sum == 0 ? 0.0 : minus ? -v : v;
            return true;
        }
        const auto [ptr, ec] = std::from_chars(from, m_at, *out);
        if (ec != std::errc() || ptr != m_at)
            return false;
        *out += 0.0;
        return true;
    }
    // A whole number of up to 15 digits without a sign, which QJsonDocument
    // reads as an integer (and a double holds exactly).
    bool whole(double *out)
    {
        const char *p = m_at;
        std::uint64_t sum = 0;
        while (p != m_end && unsigned(*p - '0') < 10u) {
            sum = sum * 10 + unsigned(*p - '0');
            ++p;
        }
        const std::size_t n = std::size_t(p - m_at);
        if (n < 1 || n > 15 || (n > 1 && *m_at == '0') || (p != m_end && (*p == '.' || *p == 'e' || *p == 'E')))
            return false;
        m_at = p;
        *out = double(sum);
        return true;
    }
    bool boolean(bool *out)
    {
        if (take("true"))
            *out = true;
        else if (take("false"))
            *out = false;
        else
            return false;
        return true;
    }
    // A string of printable ASCII that JSON would not escape.
    bool plainString(std::string_view *out)
    {
        if (!take('"'))
            return false;
        const char *from = m_at;
        while (m_at != m_end && *m_at != '"' && *m_at != '\\' && (unsigned char)(*m_at) >= 0x20
               && (unsigned char)(*m_at) < 0x80)
            ++m_at;
        *out = std::string_view(from, size_t(m_at - from));
        return take('"');
    }
    // Names ascending without escapes, each with a number.
    bool pins(AvrPinValues *out)
    {
        out->clear();
        if (!take('{'))
            return false;
        while (!take('}')) {
            if (!out->empty() && !take(','))
                return false;
            std::string_view name;
            double value = 0.0;
            if (!plainString(&name) || !take(':') || !number(&value) || (!out->empty() && !(out->back().first < name)))
                return false;
            out->emplace_back(name, value);
        }
        return true;
    }
    // The same, an object whose text came before found in `kept`: *out is
    // then the kept text's values (names view the kept text), else `read`
    // as the line gives it. `id` names the text, equal ids equal texts.
    bool pins(AvrPinsTexts &kept, AvrPinValues &read, const AvrPinValues **out, std::uint64_t *id)
    {
        if (const AvrPinsTexts::Text *text = kept.find(m_at, size_t(m_end - m_at))) {
            m_at += text->text.size();
            *out = &text->values;
            *id = text->id;
            return true;
        }
        *out = &read;
        const char *from = m_at;
        if (!pins(&read))
            return false;
        *id = kept.keep(from, size_t(m_at - from), read);
        return true;
    }

private:
    const char *m_at = nullptr;
    const char *m_end = nullptr;
};

// {"event":"io","request":{"cycle":..,"cycles":..,"outputs":{..},"pullups":{..}},"requestId":..}
// The objects' names view the line or kept texts, valid until the next read.
struct AvrIoLine : AvrLineReader
{
    double cycle = 0.0;
    double cycles = 0.0;
    double requestId = 0.0;
    // Name the objects' texts: equal ids, equal texts (so equal pins and values).
    std::uint64_t outputsId = 0, pullupsId = 0;

    AvrIoLine() = default;
    // The objects may be a kept text's: held in place.
    AvrIoLine(const AvrIoLine &) = delete;
    AvrIoLine &operator=(const AvrIoLine &) = delete;

    const AvrPinValues &outputs() const { return *m_outputs; }
    const AvrPinValues &pullups() const { return *m_pullups; }

    bool read(std::string_view line)
    {
        begin(line);
        return take("{\"event\":\"io\",\"request\":{\"cycle\":") && number(&cycle) && take(",\"cycles\":")
               && number(&cycles) && take(",\"outputs\":") && pins(m_outputTexts, m_outputsRead, &m_outputs, &outputsId)
               && take(",\"pullups\":") && pins(m_pullupTexts, m_pullupsRead, &m_pullups, &pullupsId)
               && take("},\"requestId\":") && number(&requestId) && take('}') && done();
    }

private:
    AvrPinsTexts m_outputTexts, m_pullupTexts;
    // The objects as read from a line (when no kept text had them).
    AvrPinValues m_outputsRead, m_pullupsRead;
    const AvrPinValues *m_outputs = &m_outputsRead;
    const AvrPinValues *m_pullups = &m_pullupsRead;
};

// {"event":"bus-log","requests":[{"cycle":..,"cycles":..,"entry":..,"outputs":{..},"pullups":{..},"requestId":..},..]}
// in the one form the helper writes it: readsWhole() says whether the line
// has it throughout; next() then reads its requests one by one, from the
// first, each one's objects valid until the next call (kept texts named as
// AvrIoLine names them).
struct AvrBusLogLine : AvrLineReader
{
    double cycle = 0.0;
    double cycles = 0.0;
    double entry = 0.0;
    double requestId = 0.0;
    std::uint64_t outputsId = 0, pullupsId = 0;

    AvrBusLogLine() = default;
    AvrBusLogLine(const AvrBusLogLine &) = delete;
    AvrBusLogLine &operator=(const AvrBusLogLine &) = delete;

    const AvrPinValues &outputs() const { return *m_outputs; }
    const AvrPinValues &pullups() const { return *m_pullups; }

    bool readsWhole(std::string_view line)
    {
        begin(line);
        if (!take(kHead))
            return false;
        for (bool first = true; !take(']'); first = false) {
            if ((!first && !take(',')) || !request(false))
                return false;
        }
        if (!(take('}') && done()))
            return false;
        m_line = line;
        m_first = true;
        begin(line);
        take(kHead);
        return true;
    }
    // The next request of the line readsWhole took; false after the last.
    bool next()
    {
        if (take(']'))
            return false;
        if (!m_first)
            take(',');
        m_first = false;
        return request(true);
    }

private:
    static constexpr char kHead[] = "{\"event\":\"bus-log\",\"requests\":[";
    bool request(bool keep)
    {
        const auto pinsOf = [&](AvrPinsTexts &texts, AvrPinValues &read, const AvrPinValues **out, std::uint64_t *id) {
            if (keep)
                return pins(texts, read, out, id);
            *out = &read;
            return pins(&read);
        };
        return take("{\"cycle\":") && number(&cycle) && take(",\"cycles\":") && number(&cycles) && take(",\"entry\":")
               && number(&entry) && take(",\"outputs\":")
               && pinsOf(m_outputTexts, m_outputsRead, &m_outputs, &outputsId) && take(",\"pullups\":")
               && pinsOf(m_pullupTexts, m_pullupsRead, &m_pullups, &pullupsId) && take(",\"requestId\":")
               && number(&requestId) && take('}');
    }
    std::string_view m_line;
    bool m_first = true;
    AvrPinsTexts m_outputTexts, m_pullupTexts;
    AvrPinValues m_outputsRead, m_pullupsRead;
    const AvrPinValues *m_outputs = &m_outputsRead;
    const AvrPinValues *m_pullups = &m_pullupsRead;
};

// {"event":"i2c","request":{"address":..,"condition":"..","cycle":..,"data":..,"masterAck":..,"read":..,
// "scl":"..","sda":".."},"requestId":..} with whole numbers of up to 15 digits. The texts view the line.
struct AvrI2cLine : AvrLineReader
{
    double address = 0.0;
    double cycle = 0.0;
    double data = 0.0;
    double requestId = 0.0;
    bool masterAck = false;
    bool isRead = false; // the request's "read"
    std::string_view condition, scl, sda;

    bool read(std::string_view line)
    {
        begin(line);
        return take("{\"event\":\"i2c\",\"request\":{\"address\":") && whole(&address) && take(",\"condition\":")
               && plainString(&condition) && take(",\"cycle\":") && whole(&cycle) && take(",\"data\":") && whole(&data)
               && take(",\"masterAck\":") && boolean(&masterAck) && take(",\"read\":") && boolean(&isRead)
               && take(",\"scl\":") && plainString(&scl) && take(",\"sda\":") && plainString(&sda)
               && take("},\"requestId\":") && whole(&requestId) && take('}') && done();
    }
};

// {"cycles":..,"event":"step","outputs":{..},"pullups":{..},"serial":"..","totalCycles":..,"yielded":..}
struct AvrStepLine : AvrLineReader
{
    double cycles = 0.0;
    double totalCycles = 0.0;
    bool yielded = false;
    AvrPinValues outputs, pullups;
    std::string_view serial; // base64

    bool read(std::string_view line)
    {
        begin(line);
        return take("{\"cycles\":") && number(&cycles) && take(",\"event\":\"step\",\"outputs\":") && pins(&outputs)
               && take(",\"pullups\":") && pins(&pullups) && take(",\"serial\":") && plainString(&serial)
               && take(",\"totalCycles\":") && number(&totalCycles) && take(",\"yielded\":") && boolean(&yielded)
               && take("}") && done();
    }
};

} // namespace studio::arduino
