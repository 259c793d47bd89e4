/*
 * Reads and writes the helper's JSON line protocol in two ways. The general readers take a parsed
 * QJsonObject in any layout and give an error text. The line readers walk the raw bytes with a
 * Cursor and accept just the compact form with members in ascending order; on anything else they
 * return false, and the caller is expected to fall back to the general reader. Both ways must
 * therefore agree on limits and defaults. The writers append JSON text straight to a buffer,
 * without building a document.
 */
#include "AvrProtocol.h"
#include "AvrHelperText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace studio::arduino {

bool parseAvrRequestLine(const QByteArray &line, QJsonObject *request, QString *error)
{
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &pe);
    // Valid JSON whose root is an array is refused as well; `request` is then left as it was.
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = tr("Некорректный JSON-запрос AVR.");
        return false;
    }
    *request = doc.object();
    return true;
}

bool checkAvrInputs(const QJsonObject &inputs, QString *error)
{
    if (inputs.size() > kMaxInputs) {
        *error = tr("Слишком много внешних входов AVR.");
        return false;
    }
    for (auto it = inputs.begin(); it != inputs.end(); ++it) {
        const QJsonValue v = it.value();
        // NAN only fills in for a value that is not a number; the type test refuses it. Exactly
        // 100000 in either direction still passes.
        const double d = v.isDouble() ? v.toDouble() : NAN;
        if (!v.isDouble() || !std::isfinite(d) || std::fabs(d) > 100000.0) {
            *error = tr("Некорректное напряжение внешнего входа AVR.");
            return false;
        }
    }
    return true;
}

// Null when the name is absent. The pointer leads into the stored items, so it must not outlive a
// change to them.
const double *AvrInputs::find(std::string_view name) const
{
    const qsizetype i = indexOf(name);
    return i < 0 ? nullptr : &m_items[size_t(i)].value;
}

// Binary search, valid only while the names are in ascending byte order. of() sorts them and
// readPairs() refuses lines that are not in that order; anything else that appends must keep it
// too.
qsizetype AvrInputs::indexOf(std::string_view name) const
{
    qsizetype lo = 0, hi = size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        const std::string_view at = this->name(mid);
        if (at == name)
            return mid;
        if (at < name)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

AvrInputs AvrInputs::of(const QJsonObject &inputs)
{
    std::vector<std::pair<QByteArray, double>> pairs;
    pairs.reserve(size_t(inputs.size()));
    // A value that is not a number becomes 0 here, so it has to be refused earlier, by
    // checkAvrInputs() on the object.
    for (auto it = inputs.begin(); it != inputs.end(); ++it)
        pairs.emplace_back(it.key().toUtf8(), it.value().toDouble());
    // Sorted again by UTF-8 bytes because indexOf() compares bytes, while QJsonObject orders its
    // keys as UTF-16, which can differ outside ASCII.
    std::sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    AvrInputs out;
    for (const auto &[name, value] : pairs)
        out.append(std::string_view(name.constData(), size_t(name.size())), value);
    return out;
}

bool checkAvrInputs(const AvrInputs &inputs, QString *error)
{
    if (inputs.size() > kMaxInputs) {
        *error = tr("Слишком много внешних входов AVR.");
        return false;
    }
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        const double d = inputs.value(i);
        // The same limits as for the object form, so that the way a request was read does not
        // decide whether it is accepted.
        if (!std::isfinite(d) || std::fabs(d) > 100000.0) {
            *error = tr("Некорректное напряжение внешнего входа AVR.");
            return false;
        }
    }
    return true;
}

namespace {

// A compact line read left to right; every step fails on what it does not
// know, so that the caller takes the general way.
struct Cursor
{
    const char *at;
    const char *end;

    // Both forms of take() leave `at` in place when they fail, which lets a caller try one
    // alternative after another.
    bool take(char c)
    {
        if (at == end || *at != c)
            return false;
        ++at;
        return true;
    }
    bool take(std::string_view text)
    {
        if (size_t(end - at) < text.size() || std::string_view(at, text.size()) != text)
            return false;
        at += text.size();
        return true;
    }
    // A string without escapes or control characters.
    bool string(std::string_view *out)
    {
        if (!take('"'))
            return false;
        const char *begin = at;
        while (at != end && *at != '"') {
            const unsigned char c = static_cast<unsigned char>(*at);
            // Bytes from 0x80 up are refused too, so names outside ASCII go the general way. The
            // result is a view into the line, not a copy, and lives only as long as the line does.
            if (c < 0x20 || c == '\\' || c >= 0x80)
                return false;
            ++at;
        }
        if (at == end)
            return false;
        *out = std::string_view(begin, size_t(at - begin));
        ++at;
        return true;
    }
    bool digits()
    {
        const char *begin = at;
        while (at != end && *at >= '0' && *at <= '9')
            ++at;
        return at != begin;
    }
    // A whole number of 1 to 15 digits without a sign or leading zero, which
    // QJsonDocument reads as an integer (and a double holds exactly).
    bool whole(double *out)
    {
        const char *p = at;
        uint64_t sum = 0;
        // As unsigned, a character below '0' wraps to a huge value, so one comparison tests both
        // ends. In an overlong run the sum may wrap as well, but the length test below then
        // discards it.
        while (p != end && unsigned(*p - '0') < 10u) {
            sum = sum * 10 + unsigned(*p - '0');
            ++p;
        }
        const size_t n = size_t(p - at);
        // A fraction or exponent after the digits also fails here. `at` has not moved yet, so
        // number() can start again from the first digit.
        if (n < 1 || n > 15 || (n > 1 && *at == '0') || (p != end && (*p == '.' || *p == 'e' || *p == 'E')))
            return false;
        at = p;
        *out = double(sum);
        return true;
    }
    // A number in strict JSON form, read as QJsonDocument reads it: whole
    // values become integers there, so -0 reads as 0.
    bool number(double *out)
    {
        // most are whole, unsigned and short (ids, cycles, 0 and 5 V): summed once and done
        if (whole(out))
            return true;
        const char *begin = at;
        take('-');
        if (take('0')) {
            // JSON allows no leading zeros: 0 and 0.5 pass, 05 does not.
            if (at != end && *at >= '0' && *at <= '9')
                return false;
        } else if (!digits()) {
            return false;
        }
        // Marks the end of the integer part; if `at` is still here later, there was no fraction.
        const char *whole = at;
        if (take('.') && !digits())
            return false;
        // a whole number of up to 15 digits is exact as it is summed up (ids, cycles, 0 and 5 V)
        if (at == whole && (at == end || (*at != 'e' && *at != 'E')) && at - begin <= 15) {
            // Mostly negative numbers arrive here, as whole() has taken the short unsigned ones:
            // -12 sums to 12 and is negated.
            int64_t v = 0;
            for (const char *d = *begin == '-' ? begin + 1 : begin; d != at; ++d)
                v = v * 10 + (*d - '0');
            *out = v == 0 ? 0.0 : double(*begin == '-' ? -v : v);
            return true;
        }
        // Tested before the exponent is read, because its digits say nothing about the value: 0e5
        // is zero, while 1e-400 is not and must not pass as 0.
        const bool zero = std::all_of(begin, at, [](char ch) { return ch < '1' || ch > '9'; });
        if (take('e') || take('E')) {
            if (!take('+'))
                take('-');
            if (!digits())
                return false;
        }
        double v = 0.0;
        const auto [ptr, ec] = std::from_chars(begin, at, v);
        // overflow, underflow and subnormals go the general way
        if (ec != std::errc() || ptr != at || !std::isfinite(v) || (v == 0.0) != zero
            || (v != 0.0 && std::fabs(v) < 2.2250738585072014e-308))
            return false;
        *out = v == 0.0 ? 0.0 : v;
        return true;
    }
};

// An object of names in ascending order, each with a number.
bool readPairs(Cursor &c, AvrInputs *inputs)
{
    if (!c.take('{'))
        return false;
    std::string_view previous;
    bool first = true;
    // An empty object ends at once. After a comma a name must follow, so a trailing comma fails.
    while (!c.take('}')) {
        if (!first && !c.take(','))
            return false;
        std::string_view name;
        double value = 0.0;
        // The comparison is strict, so a repeated name fails as well as one out of order;
        // indexOf() depends on this.
        if (!c.string(&name) || (!first && !(previous < name)) || !c.take(':') || !c.number(&value))
            return false;
        // Pairs are appended, not replaced, so the caller clears `inputs` first; a failure further
        // on leaves the pairs read so far.
        inputs->append(name, value);
        previous = name;
        first = false;
    }
    return true;
}

// The inputs object of an io reply with the comma after it, if the line has one.
bool readReplyInputs(Cursor &c, AvrInputs *inputs)
{
    // No inputs member is no failure: nothing is consumed and the op is expected next.
    if (!c.take("\"inputs\":"))
        return true;
    return readPairs(c, inputs) && c.take(',');
}

// The rest of an io reply after its inputs: the op, the id if any, the end.
bool readReplyTail(Cursor &c, double *requestId)
{
    if (!c.take("\"op\":\"io-reply\""))
        return false;
    if (c.take(",\"requestId\":") && !c.number(requestId))
        return false;
    // Nothing may follow the closing brace, not even a line feed.
    return c.take('}') && c.at == c.end;
}

} // namespace

bool parseAvrIoReplyLine(std::string_view line, AvrInputs *inputs, double *requestId)
{
    // A reply without an id leaves requestId at NAN. After a false return `inputs` may hold part
    // of the line.
    Cursor c{line.data(), line.data() + line.size()};
    inputs->clear();
    *requestId = NAN;
    return c.take('{') && readReplyInputs(c, inputs) && readReplyTail(c, requestId);
}

// Replies often repeat their inputs and differ only in the id, so the bytes up to the op are kept
// together with the pairs read from them. A line that starts with kept bytes needs only its tail
// read; otherwise it is read whole into an entry.
bool AvrIoReplyReader::read(std::string_view line, double *requestId, int expected)
{
    // 1 taken, 0 not this one, -1 its tail refused
    const auto takeKept = [&](int i) {
        Kept &kept = m_kept[size_t(i)];
        // An empty prefix marks an entry that holds no reply and can match no line.
        const size_t size = kept.prefix.size();
        // the last byte first: prefixes of other lengths end elsewhere
        if (!size || line.size() <= size || line[size - 1] != kept.prefix.back()
            || line.compare(0, size, kept.prefix) != 0)
            return 0;
        // the same bytes read to the same pairs
        Cursor c{line.data() + size, line.data() + line.size()};
        *requestId = NAN;
        if (!readReplyTail(c, requestId))
            return -1;
        // Compared before m_current moves: unchanged means the same entry as for the previous
        // line, not merely a known one.
        m_unchanged = i == m_current;
        m_anew = false;
        m_current = i;
        kept.used = ++m_uses;
        return 1;
    };
    // at most one kept prefix starts the line, so the order changes nothing
    const bool hinted = expected >= 0 && expected < kKept;
    int found = hinted ? takeKept(expected) : 0;
    // the last one taken next: runs of equal replies are common
    for (int k = 0; k < kKept && found == 0; ++k) {
        const int i = (m_current + k) % kKept;
        if (!(hinted && i == expected))
            found = takeKept(i);
    }
    // A refused tail also ends the search, with -1; the whole line is then read below, and that
    // reading decides.
    if (found > 0)
        return true;
    // into the entry used least lately
    int slot = 0;
    // Entries never filled, or whose reading failed, have `used` 0 and so go first.
    for (int i = 1; i < kKept; ++i)
        if (m_kept[size_t(i)].used < m_kept[size_t(slot)].used)
            slot = i;
    Kept &kept = m_kept[size_t(slot)];
    // Emptied before the reading starts, so that a failure halfway cannot leave old bytes paired
    // with new inputs.
    kept.prefix.clear();
    kept.used = 0;
    // The mark belonged to the former inputs and must not pass to the new ones.
    kept.checked = false;
    m_unchanged = false;
    m_anew = true;
    m_current = slot;
    Cursor c{line.data(), line.data() + line.size()};
    kept.inputs.clear();
    *requestId = NAN;
    if (!c.take('{') || !readReplyInputs(c, &kept.inputs))
        return false;
    // The prefix ends after the comma that follows the inputs. In
    // {"inputs":{"A0":5},"op":"io-reply","requestId":7} it is the first 19 bytes, so the same
    // reply with id 8 matches it.
    const size_t prefix = size_t(c.at - line.data());
    if (!readReplyTail(c, requestId))
        return false;
    kept.prefix.assign(line.data(), prefix);
    kept.used = ++m_uses;
    return true;
}

namespace {

// The checks and limits of a step request's numbers, whichever way it was read.
bool finishStepRequest(double cycles, double quantum, AvrStepRequest *step, QString *error)
{
    // Too few cycles are an error, but too many are cut to the limit, and a fraction is dropped:
    // 2.9 becomes 2. The limit comes before the cast, which needs a value that fits.
    if (!std::isfinite(cycles) || cycles < 1.0) {
        *error = tr("Некорректное число тактов AVR.");
        return false;
    }
    cycles = std::min(cycles, double(kMaxStepCycles));
    step->cycles = uint32_t(std::trunc(cycles));
    // Unlike cycles, the interval is not adjusted: a value that is negative, fractional or over
    // the limit is refused. 0 is accepted and is also the default.
    if (!std::isfinite(quantum) || quantum < 0.0 || quantum > double(kMaxStepCycles)
        || quantum != std::trunc(quantum)) {
        *error = tr("Некорректный интервал опроса входов AVR.");
        return false;
    }
    step->ioQuantumCycles = uint32_t(quantum);
    return true;
}

} // namespace

bool parseAvrStepRequest(const QJsonObject &request, AvrStepRequest *step, QString *error)
{
    const QJsonValue inputs = request.value(QLatin1String("inputs"));
    if (!inputs.isUndefined() && !inputs.isObject()) {
        *error = tr("Некорректные внешние входы AVR.");
        return false;
    }
    const QJsonValue cyclesValue = request.value(QLatin1String("cycles"));
    // A cycles member that is missing or not a number falls back to 16000 and a bad interval
    // member to 0, whereas inputs of the wrong type are refused above.
    const double cycles = cyclesValue.isDouble() ? cyclesValue.toDouble() : 16000.0;
    const QJsonValue quantumValue = request.value(QLatin1String("ioQuantumCycles"));
    const double quantum = quantumValue.isDouble() ? quantumValue.toDouble() : 0.0;
    if (!finishStepRequest(cycles, quantum, step, error))
        return false;
    step->reactive = request.value(QLatin1String("reactive")).toBool(false);
    step->ioLog = request.value(QLatin1String("ioLog")).toBool(false);
    step->allowPartial = request.value(QLatin1String("allowPartial")).toBool(false);
    step->inputs = inputs.toObject();
    // `paired` tells which of the two holds the inputs: here `inputs`, after parseAvrStepLine()
    // `pairs`. The unused one is emptied so that nothing from an earlier request stays in it.
    step->paired = false;
    step->pairs.clear();
    return true;
}

bool parseAvrStepLine(std::string_view line, AvrStepRequest *step)
{
    Cursor c{line.data(), line.data() + line.size()};
    if (!c.take('{'))
        return false;
    bool first = true;
    // Each member once, in ascending order of its name; `op` is required.
    auto member = [&](std::string_view name) {
        if (c.at == c.end || *c.at == '}')
            return false;
        // Remembered from before the comma, so a name that does not match gives the comma back. In
        // {"cycles":100,"op":"step"} the tries for inputs, ioLog and ioQuantumCycles each return
        // to that comma before op takes it.
        const char *at = c.at;
        if (!first && !c.take(','))
            return false;
        if (c.take('"') && c.take(name) && c.take("\":")) {
            first = false;
            return true;
        }
        c.at = at;
        return false;
    };
    auto flag = [&](bool *out) {
        if (c.take("true"))
            *out = true;
        else if (c.take("false"))
            *out = false;
        else
            return false;
        return true;
    };
    // Read into locals with the same defaults as parseAvrStepRequest(). `pairs` and the numbers
    // are still written directly, so after a false return `step` must not be used.
    bool allowPartial = false, reactive = false, ioLog = false;
    double cycles = 16000.0, quantum = 0.0;
    step->pairs.clear();
    if (member("allowPartial") && !flag(&allowPartial))
        return false;
    if (member("cycles") && !c.number(&cycles))
        return false;
    if (member("inputs") && !readPairs(c, &step->pairs))
        return false;
    if (member("ioLog") && !flag(&ioLog))
        return false;
    if (member("ioQuantumCycles") && !c.number(&quantum))
        return false;
    // The calls to member() must stay in ascending order of the names, since a member passed over
    // cannot be read later.
    if (!member("op") || !c.take("\"step\""))
        return false;
    if (member("reactive") && !flag(&reactive))
        return false;
    if (!c.take('}') || c.at != c.end)
        return false;
    // The text is dropped; the general reader produces it again when the caller falls back.
    QString error;
    if (!finishStepRequest(cycles, quantum, step, &error))
        return false;
    step->allowPartial = allowPartial;
    step->reactive = reactive;
    step->ioLog = ioLog;
    step->inputs = QJsonObject();
    step->paired = true;
    return true;
}

QByteArray decodeAvrSerialData(const QJsonObject &request)
{
    const QJsonValue data = request.value(QLatin1String("data"));
    // Missing or non-string data gives an empty array, the same as empty data. Characters outside
    // the Base64 alphabet are skipped by Qt and do not cause a failure.
    if (!data.isString())
        return {};
    return QByteArray::fromBase64(data.toString().toLatin1());
}

bool parseAvrI2cReply(const QJsonObject &reply, AvrI2cReply *out, QString *error)
{
    const QJsonValue ack = reply.value(QLatin1String("ack"));
    const QJsonValue handled = reply.value(QLatin1String("handled"));
    // `ack` is required, while `handled` may be left out and then counts as true.
    if (!ack.isBool() || (!handled.isUndefined() && !handled.isBool())) {
        *error = tr("Некорректный ответ модели I2C.");
        return false;
    }
    out->ack = ack.toBool();
    out->handled = handled.isUndefined() ? true : handled.toBool();
    const QJsonValue data = reply.value(QLatin1String("data"));
    // A reply without data reads as 255.
    double d = 255.0;
    if (!data.isUndefined()) {
        d = data.isDouble() ? data.toDouble() : NAN;
        // Only whole bytes pass: 0 and 255 do, 12.5 and 256 do not. ack and handled have been
        // written by now, so `out` counts only when true is returned.
        if (!data.isDouble() || !std::isfinite(d) || d < 0.0 || d > 255.0 || d != std::trunc(d)) {
            *error = tr("Некорректный байт ответа I2C.");
            return false;
        }
    }
    out->data = uint8_t(d);
    return true;
}

bool parseAvrI2cReplyLine(std::string_view line, AvrI2cReply *out, double *requestId)
{
    // Without a table to fill, a line that carries one is refused and left to another reader.
    return parseAvrI2cReplyLine(line, out, requestId, nullptr, nullptr);
}

namespace {

bool readBusDrive(Cursor &c, uint8_t *drive)
{
    // The index is the stored state, 0 for open up to 3 for pulled. parseAvrBusTable() lists the
    // same words and must keep the same order.
    static constexpr std::string_view names[] = {"\"open\"", "\"low\"", "\"high\"", "\"pulled\""};
    for (uint8_t i = 0; i < 4; ++i) {
        if (c.take(names[i])) {
            *drive = i;
            return true;
        }
    }
    return false;
}

// [{"inputs":{..},"scl":"..","sda":".."},..] into `table`, whose entries keep
// their storage from reply to reply.
bool readBusTable(Cursor &c, std::vector<AvrBusDrive> *table)
{
    if (!c.take('['))
        return false;
    size_t n = 0;
    while (!c.take(']')) {
        // The limit is tested only when another entry follows, so a table of exactly
        // kMaxBusTableEntries passes.
        if ((n && !c.take(',')) || n >= size_t(kMaxBusTableEntries))
            return false;
        if (table->size() <= n)
            table->emplace_back();
        AvrBusDrive &d = (*table)[n];
        // Entries are reused and readPairs() appends, so the pairs of the previous reply must go
        // first.
        d.inputs.clear();
        QString error;
        if (!c.take("{\"inputs\":") || !readPairs(c, &d.inputs) || !c.take(",\"scl\":") || !readBusDrive(c, &d.scl)
            || !c.take(",\"sda\":") || !readBusDrive(c, &d.sda) || !c.take('}') || !checkAvrInputs(d.inputs, &error))
            return false;
        ++n;
    }
    // Cuts off what a longer earlier table left behind. After a failure this is not reached, and
    // old and new entries may be mixed.
    table->resize(n);
    return true;
}

} // namespace

bool parseAvrI2cReplyLine(std::string_view line, AvrI2cReply *out, double *requestId, std::vector<AvrBusDrive> *table,
                          bool *hasTable)
{
    // hasTable may be null only when `table` is null too, since a table that is read sets it
    // without a test.
    if (hasTable)
        *hasTable = false;
    Cursor c{line.data(), line.data() + line.size()};
    auto flag = [&](bool *value) {
        if (c.take("true"))
            *value = true;
        else if (c.take("false"))
            *value = false;
        else
            return false;
        return true;
    };
    // Collected in a local so that `out` changes only when the whole line is accepted; requestId,
    // the table and hasTable may have changed even after a failure.
    AvrI2cReply r;
    double data = 255.0;
    *requestId = NAN;
    if (!c.take("{\"ack\":") || !flag(&r.ack))
        return false;
    if (c.take(",\"data\":") && !c.number(&data))
        return false;
    if (c.take(",\"handled\":") && !flag(&r.handled))
        return false;
    if (!c.take(",\"op\":\"i2c-reply\""))
        return false;
    if (c.take(",\"requestId\":") && !c.number(requestId))
        return false;
    if (table && c.take(",\"table\":")) {
        if (!readBusTable(c, table))
            return false;
        *hasTable = true;
    }
    if (!c.take('}') || c.at != c.end)
        return false;
    // a byte the general reading refuses goes that way for its message
    if (!(data >= 0.0 && data <= 255.0) || data != std::trunc(data))
        return false;
    // The range was tested first because casting a double that does not fit into a byte is
    // undefined.
    r.data = uint8_t(data);
    *out = r;
    return true;
}

// The general counterpart of readBusTable(): members may come in any order and unknown ones are
// ignored. An entry that is refused leaves those before it in `entries`, so they count only on
// success.
bool parseAvrBusTable(const QJsonValue &table, std::vector<AvrBusDrive> *entries)
{
    entries->clear();
    if (!table.isArray() || table.toArray().size() > kMaxBusTableEntries)
        return false;
    auto drive = [](const QJsonValue &value, uint8_t *state) {
        static const char *const names[] = {"open", "low", "high", "pulled"};
        const QString text = value.toString();
        // The type is tested in the loop condition, so a value that is not a string matches no
        // word and ends in false.
        for (uint8_t i = 0; value.isString() && i < 4; ++i) {
            if (text == QLatin1String(names[i])) {
                *state = i;
                return true;
            }
        }
        return false;
    };
    for (const QJsonValue &item : table.toArray()) {
        const QJsonObject entry = item.toObject();
        const QJsonValue inputs = entry.value(QLatin1String("inputs"));
        AvrBusDrive e;
        QString error;
        if (!item.isObject() || !drive(entry.value(QLatin1String("sda")), &e.sda)
            || !drive(entry.value(QLatin1String("scl")), &e.scl) || !inputs.isObject()
            || !checkAvrInputs(inputs.toObject(), &error))
            return false;
        // Converted only after the check, as of() would turn a value that is not a number into 0.
        e.inputs = AvrInputs::of(inputs.toObject());
        entries->push_back(std::move(e));
    }
    return true;
}

// Writes the members in ascending order of their names, as QJsonDocument would, with a line feed
// to end the record. The strings are not escaped, so condition, sda and scl must be plain words
// without quotes or backslashes.
void appendAvrI2cEvent(QByteArray &out, std::string_view condition, int address, bool read, int data, bool masterAck,
                       std::string_view sda, std::string_view scl, double cycle, double requestId)
{
    auto text = [&](std::string_view value) {
        out.append('"');
        out.append(value.data(), qsizetype(value.size()));
        out.append('"');
    };
    out.append("{\"event\":\"i2c\",\"request\":{\"address\":");
    appendAvrJsonNumber(out, double(address));
    out.append(",\"condition\":");
    text(condition);
    out.append(",\"cycle\":");
    appendAvrJsonNumber(out, cycle);
    out.append(",\"data\":");
    appendAvrJsonNumber(out, double(data));
    out.append(",\"masterAck\":");
    out.append(masterAck ? "true" : "false");
    out.append(",\"read\":");
    out.append(read ? "true" : "false");
    out.append(",\"scl\":");
    text(scl);
    out.append(",\"sda\":");
    text(sda);
    out.append("},\"requestId\":");
    appendAvrJsonNumber(out, requestId);
    out.append("}\n");
}

void appendAvrStepEvent(QByteArray &out, double cycles, std::string_view objects, std::string_view serial,
                        double totalCycles, bool yielded)
{
    out.append("{\"cycles\":");
    appendAvrJsonNumber(out, cycles);
    out.append(",\"event\":\"step\"");
    // `objects` goes in as it is: either empty or ready-made members that start with a comma.
    // `serial` lands between quotes unescaped, so it must already be in a form that JSON strings
    // allow.
    out.append(objects.data(), qsizetype(objects.size()));
    out.append(",\"serial\":\"");
    out.append(serial.data(), qsizetype(serial.size()));
    out.append("\",\"totalCycles\":");
    appendAvrJsonNumber(out, totalCycles);
    out.append(",\"yielded\":");
    out.append(yielded ? "true}\n" : "false}\n");
}

void AvrRequestLog::add(double cycle, double cycles, double entry, std::string_view objects, double requestId)
{
    // m_count decides on the comma between entries, so it has to return to 0 whenever m_items is
    // emptied.
    m_items.append(m_count ? ",{\"cycle\":" : "{\"cycle\":");
    appendAvrJsonNumber(m_items, cycle);
    m_items.append(",\"cycles\":");
    appendAvrJsonNumber(m_items, cycles);
    // A negative entry or requestId means that there is none, and the member is left out; 0 is
    // written.
    if (entry >= 0) {
        m_items.append(",\"entry\":");
        appendAvrJsonNumber(m_items, entry);
    }
    m_items.append(objects.data(), qsizetype(objects.size()));
    if (requestId >= 0) {
        m_items.append(",\"requestId\":");
        appendAvrJsonNumber(m_items, requestId);
    }
    m_items.append('}');
    ++m_count;
}

// Wraps the collected entries into one event line and empties the log for the next. An empty log
// gives "requests":[]. The reference leads to m_line, which the next call overwrites.
const QByteArray &AvrRequestLog::line()
{
    m_line.resize(0);
    m_line.append("{\"event\":\"");
    m_line.append(m_event.data(), qsizetype(m_event.size()));
    m_line.append("\",\"requests\":[");
    m_line.append(m_items);
    m_line.append("]}\n");
    // Emptied by resize(0) and not clear(), so that the buffer can be reused.
    m_items.resize(0);
    m_count = 0;
    return m_line;
}

namespace {

// A whole value within qint64 (NaN and the infinities are not): the
// integer QJsonDocument writes for it.
inline bool wholeNumber(double value, qint64 *whole)
{
    // Tested before the cast, which is undefined outside the range of qint64; NaN fails both
    // comparisons and is refused here too. After it, 5.0 compares equal to 5 and is whole, while
    // 5.5 does not.
    if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0))
        return false;
    *whole = qint64(value);
    return double(*whole) == value; // the truncation is exact below 2^53, the value whole above it
}

} // namespace

// Places the digits at the end of m_text, so 123 fills its last three characters. The view
// returned leads into m_text and holds only until that changes. kRoom must allow for the 20 digits
// of the largest uint64_t.
std::string_view AvrDecimalCount::written(uint64_t value)
{
    char text[kRoom];
    const char *end = std::to_chars(text, text + kRoom, value).ptr;
    m_length = int(end - text);
    std::memcpy(m_text + kRoom - m_length, text, size_t(m_length));
    m_value = value;
    return std::string_view(m_text + kRoom - m_length, size_t(m_length));
}

void appendAvrJsonNumber(QByteArray &out, double value)
{
    qint64 whole = 0;
    if (wholeNumber(value, &whole)) {
        // 24 characters are enough: a qint64 needs at most 20 with its sign.
        char text[24];
        const char *end = std::to_chars(text, text + sizeof text, whole).ptr;
        out.append(text, end - text);
    } else if (!std::isfinite(value)) {
        // JSON has no NaN or infinity, so null takes their place.
        out.append("null");
    } else {
        // The shortest text that reads back as the same double, so 0.1 is written as 0.1.
        out.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
    }
}

void appendAvrJsonNumber(std::string &out, double value)
{
    qint64 whole = 0;
    if (wholeNumber(value, &whole)) {
        char text[24];
        const char *end = std::to_chars(text, text + sizeof text, whole).ptr;
        out.append(text, size_t(end - text));
        return;
    }
    // Everything but whole numbers goes through the QByteArray form, so both give the same text.
    QByteArray text;
    appendAvrJsonNumber(text, value);
    out.append(text.constData(), size_t(text.size()));
}

bool avrReplyIdMatches(const QJsonObject &reply, uint64_t id)
{
    const QJsonValue v = reply.value(QLatin1String("requestId"));
    // A reply without an id is accepted for any request; an id that is present must be a number
    // and equal. The comparison is made in doubles, which hold whole numbers exactly up to 2^53.
    if (v.isUndefined())
        return true;
    return v.isDouble() && v.toDouble() == double(id);
}

} // namespace studio::arduino
