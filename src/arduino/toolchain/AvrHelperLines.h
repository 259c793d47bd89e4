// Strict readers of the AVR helper's "io" and "step" event lines in the one
// form the helper writes them (members in order, names ascending without
// escapes, plain numbers). Each gives false for any other line, which then
// goes to the general JSON reader; a line they take reads as QJsonDocument
// reads it. Names are views into the line.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace studio::arduino {

using AvrPinValues = std::vector<std::pair<std::string_view, double>>;

// The places of pin-name lists as lines bring them (place(name) gives one),
// the last few lists kept: the bus pins turn between output and input, so
// the lists come back.
class AvrPinPlaces
{
public:
    template <typename Place>
    const std::vector<int> &of(const AvrPinValues &pins, Place place)
    {
        if (m_last < m_lists.size() && same(m_lists[m_last], pins))
            return m_lists[m_last].places;
        for (std::size_t k = 0; k < m_lists.size(); ++k) {
            if (same(m_lists[k], pins)) {
                m_last = k;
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
        list.names.resize(pins.size());
        list.places.resize(pins.size());
        for (std::size_t i = 0; i < pins.size(); ++i) {
            list.names[i].assign(pins[i].first);
            list.places[i] = place(pins[i].first);
        }
        return list.places;
    }

private:
    struct List {
        std::vector<std::string> names;
        std::vector<int> places;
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

class AvrLineReader {
protected:
    void begin(std::string_view line)
    {
        m_at = line.data();
        m_end = line.data() + line.size();
    }
    // The rest is nothing or the line's end.
    bool done() { return (m_at == m_end || take("\n")) && m_at == m_end; }
    bool take(std::string_view text)
    {
        if (size_t(m_end - m_at) < text.size() || std::string_view(m_at, text.size()) != text)
            return false;
        m_at += text.size();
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
        const char *from = m_at;
        take("-");
        if (take("0")) {
            if (m_at != m_end && *m_at >= '0' && *m_at <= '9')
                return false;
        } else if (!digits()) {
            return false;
        }
        const char *whole = m_at;
        if (take(".") && !digits())
            return false;
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E'))
            return false;
        // a whole number of up to 15 digits is exact as it is summed up (ids, cycles, 0 and 5 V)
        if (m_at == whole && m_at - from <= 15) {
            int64_t v = 0;
            for (const char *d = *from == '-' ? from + 1 : from; d != m_at; ++d)
                v = v * 10 + (*d - '0');
            *out = v == 0 ? 0.0 : double(*from == '-' ? -v : v);
            return true;
        }
        const auto [ptr, ec] = std::from_chars(from, m_at, *out);
        if (ec != std::errc() || ptr != m_at)
            return false;
        *out += 0.0;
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
        if (!take("\""))
            return false;
        const char *from = m_at;
        while (m_at != m_end && *m_at != '"' && *m_at != '\\' && (unsigned char)(*m_at) >= 0x20 &&
               (unsigned char)(*m_at) < 0x80)
            ++m_at;
        *out = std::string_view(from, size_t(m_at - from));
        return take("\"");
    }
    // Names ascending without escapes, each with a number.
    bool pins(AvrPinValues *out)
    {
        out->clear();
        if (!take("{"))
            return false;
        while (!take("}")) {
            if (!out->empty() && !take(","))
                return false;
            std::string_view name;
            double value = 0.0;
            if (!plainString(&name) || !take(":") || !number(&value) || (!out->empty() && !(out->back().first < name)))
                return false;
            out->emplace_back(name, value);
        }
        return true;
    }

private:
    const char *m_at = nullptr;
    const char *m_end = nullptr;
};

// {"event":"io","request":{"cycle":..,"cycles":..,"outputs":{..},"pullups":{..}},"requestId":..}
struct AvrIoLine : AvrLineReader {
    double cycle = 0.0;
    double cycles = 0.0;
    double requestId = 0.0;
    AvrPinValues outputs, pullups;

    bool read(std::string_view line)
    {
        begin(line);
        return take("{\"event\":\"io\",\"request\":{\"cycle\":") && number(&cycle) && take(",\"cycles\":") &&
               number(&cycles) && take(",\"outputs\":") && pins(&outputs) && take(",\"pullups\":") && pins(&pullups) &&
               take("},\"requestId\":") && number(&requestId) && take("}") && done();
    }
};

// {"cycles":..,"event":"step","outputs":{..},"pullups":{..},"serial":"..","totalCycles":..,"yielded":..}
struct AvrStepLine : AvrLineReader {
    double cycles = 0.0;
    double totalCycles = 0.0;
    bool yielded = false;
    AvrPinValues outputs, pullups;
    std::string_view serial; // base64

    bool read(std::string_view line)
    {
        begin(line);
        return take("{\"cycles\":") && number(&cycles) && take(",\"event\":\"step\",\"outputs\":") && pins(&outputs) &&
               take(",\"pullups\":") && pins(&pullups) && take(",\"serial\":") && plainString(&serial) &&
               take(",\"totalCycles\":") && number(&totalCycles) && take(",\"yielded\":") && boolean(&yielded) &&
               take("}") && done();
    }
};

} // namespace studio::arduino
