// Parsing and checking of the helper's JSON-lines requests. Every number
// taken from a request is range-checked here before it becomes an integer.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace studio::arduino {

constexpr qsizetype kMaxRequestBytes = 1048576;
constexpr int kMaxStepCycles = 160000;
constexpr int kMaxInputs = 256;
constexpr qsizetype kMaxSerialBytes = 65536;

// An "inputs" object as name/value pairs in the object's own order (names
// ascending, each once). Cleared and refilled without freeing its storage.
// Every change gives it a new stamp, which its copies share: equal stamps,
// equal pairs.
class AvrInputs
{
public:
    AvrInputs() = default;
    AvrInputs(const AvrInputs &) = default;
    AvrInputs &operator=(const AvrInputs &) = default;
    AvrInputs(AvrInputs &&o) noexcept
        : m_names(std::move(o.m_names))
        , m_items(std::move(o.m_items))
        , m_stamp(o.m_stamp)
    {
        o.clear();
    }
    AvrInputs &operator=(AvrInputs &&o) noexcept
    {
        if (this != &o) {
            m_names = std::move(o.m_names);
            m_items = std::move(o.m_items);
            m_stamp = o.m_stamp;
            o.clear();
        }
        return *this;
    }
    void clear()
    {
        m_names.clear();
        m_items.clear();
        m_stamp = ++s_stamps;
    }
    void append(std::string_view name, double value)
    {
        m_items.push_back({m_names.size(), name.size(), value});
        m_names.append(name);
        m_stamp = ++s_stamps;
    }
    qsizetype size() const { return qsizetype(m_items.size()); }
    uint64_t stamp() const { return m_stamp; }
    std::string_view name(qsizetype i) const
    {
        const Item &item = m_items[size_t(i)];
        return std::string_view(m_names).substr(item.offset, item.length);
    }
    double value(qsizetype i) const { return m_items[size_t(i)].value; }
    // The same names in the same order.
    bool sameNames(const AvrInputs &o) const
    {
        if (m_stamp == o.m_stamp)
            return true;
        if (m_items.size() != o.m_items.size() || m_names != o.m_names)
            return false;
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].length != o.m_items[i].length)
                return false;
        return true;
    }
    // The value under `name`, or null.
    const double *find(std::string_view name) const;
    // The place of `name`, or -1.
    qsizetype indexOf(std::string_view name) const;
    // The pairs of an object that checkAvrInputs accepted.
    static AvrInputs of(const QJsonObject &inputs);

private:
    struct Item
    {
        size_t offset;
        size_t length;
        double value;
    };
    std::string m_names;
    std::vector<Item> m_items;
    uint64_t m_stamp = 0; // 0: empty as made
    inline static uint64_t s_stamps = 0;
};

struct AvrStepRequest
{
    uint32_t cycles = 16000;
    bool reactive = false;
    // Reactive exchanges answered by the helper itself with the step's inputs;
    // their requests go out in "io-log" events without waiting for a reply.
    bool ioLog = false;
    uint32_t ioQuantumCycles = 0;
    bool allowPartial = false;
    QJsonObject inputs;
    // Set by parseAvrStepLine: the inputs as pairs (then `inputs` is empty).
    bool paired = false;
    AvrInputs pairs;
};

struct AvrI2cReply
{
    bool ack = false;
    bool handled = true;
    uint8_t data = 255;
};

// One request line (without its line feed) into a JSON object.
bool parseAvrRequestLine(const QByteArray &line, QJsonObject *request, QString *error);
bool parseAvrStepRequest(const QJsonObject &request, AvrStepRequest *step, QString *error);
// Reads a "step" request written compactly (members and input names in
// ascending order without escapes or spaces, numbers in plain JSON form,
// flags as true or false) into `step`, inputs as pairs. False for any other
// line and for one parseAvrStepRequest refuses: those go the general way.
// Where true, the request is the one parseAvrStepRequest makes of it.
bool parseAvrStepLine(std::string_view line, AvrStepRequest *step);
// Checks an "inputs" object: member count and every value.
bool checkAvrInputs(const QJsonObject &inputs, QString *error);
QByteArray decodeAvrSerialData(const QJsonObject &request);
bool parseAvrI2cReply(const QJsonObject &reply, AvrI2cReply *out, QString *error);
// Reads an "i2c-reply" line written compactly (members in ascending order,
// no spaces) that parseAvrI2cReply accepts, and its request id (NaN when
// absent). False for any other line, which then goes the general way.
bool parseAvrI2cReplyLine(std::string_view line, AvrI2cReply *out, double *requestId);
// An entry of a bus table: the drives of SDA and SCL (IoSnapshot's states:
// 0 open, 1 low, 2 high, 3 pulled) and the inputs the circuit answers to them.
struct AvrBusDrive
{
    uint8_t sda = 0, scl = 0;
    AvrInputs inputs;
};
constexpr int kMaxBusTableEntries = 16;
// As above, for a reply that may end in a bus table as the studio writes it
// ("table":[{"inputs":{..},"scl":"..","sda":".."},..], drives named open,
// low, high or pulled): its entries into `table` (none: no table), each
// entry's inputs passing checkAvrInputs. False for any other line, a table
// of more than kMaxBusTableEntries entries among them; the general way then
// takes it (and says what is wrong).
bool parseAvrI2cReplyLine(std::string_view line, AvrI2cReply *out, double *requestId, std::vector<AvrBusDrive> *table,
                          bool *hasTable);
// A bus table read from its JSON value (an array of at most
// kMaxBusTableEntries objects with "sda", "scl" and checked "inputs"); false
// when malformed.
bool parseAvrBusTable(const QJsonValue &table, std::vector<AvrBusDrive> *entries);
// The "i2c" event line (with its line feed) as QJsonDocument writes it; the
// condition and pin names are plain ASCII without quotes or backslashes.
void appendAvrI2cEvent(QByteArray &out, std::string_view condition, int address, bool read, int data, bool masterAck,
                       std::string_view sda, std::string_view scl, double cycle, double requestId);
// The "step" event line (with its line feed) as QJsonDocument writes it:
// `objects` is the snapshot's `,"outputs":{..},"pullups":{..}` (IoObjectsText),
// `serial` the base64 text of the step's serial output.
void appendAvrStepEvent(QByteArray &out, double cycles, std::string_view objects, std::string_view serial,
                        double totalCycles, bool yielded);
// The requests of an "io-log" or "bus-log" event, written as QJsonDocument
// writes the event: add() appends one ({"cycle","cycles"[,"entry"],"outputs",
// "pullups"[,"requestId"]}, `objects` as for appendAvrStepEvent; entry and
// request id left out where negative), line() the event with its line feed.
class AvrRequestLog
{
public:
    explicit AvrRequestLog(std::string_view event)
        : m_event(event)
    {}
    void add(double cycle, double cycles, double entry, std::string_view objects, double requestId);
    int size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // The event line; the log is empty afterwards.
    const QByteArray &line();

private:
    std::string_view m_event;
    QByteArray m_items;
    QByteArray m_line;
    int m_count = 0;
};
// Checks inputs as checkAvrInputs does (the values are numbers already).
bool checkAvrInputs(const AvrInputs &inputs, QString *error);
// Reads an "io-reply" line written compactly, members and input names in
// ascending order without escapes, numbers in plain JSON form, into `inputs`
// and the request id (NaN when absent). False for any other line, which then
// goes the general way; where true, the values are those QJsonDocument reads.
bool parseAvrIoReplyLine(std::string_view line, AvrInputs *inputs, double *requestId);
// Reads io-reply lines as parseAvrIoReplyLine does, and keeps the pairs of
// the last few inputs objects: a line whose inputs object is byte for byte
// one of them takes its pairs, and only the rest of it is read.
class AvrIoReplyReader
{
public:
    static constexpr int kKept = 16;
    // `expected`: the kept place the line most likely takes (see taken()),
    // looked at first; -1 for none. The result is the same either way.
    bool read(std::string_view line, double *requestId, int expected = -1);
    // The kept place of the last line taken.
    int taken() const { return m_current; }
    // The pairs of the last line taken.
    const AvrInputs &inputs() const { return m_kept[size_t(m_current)].inputs; }
    // The last line taken had the inputs object of the one taken before it.
    bool unchanged() const { return m_unchanged; }
    // The last line taken had its inputs object read anew.
    bool readAnew() const { return m_anew; }
    // The pairs of the last line taken passed checkAvrInputs (as noted by
    // the caller); pairs read anew are unchecked.
    bool checked() const { return m_kept[size_t(m_current)].checked; }
    void setChecked() { m_kept[size_t(m_current)].checked = true; }

private:
    struct Kept
    {
        AvrInputs inputs;
        std::string prefix; // the line through its inputs object; empty: unused
        uint64_t used = 0;
        bool checked = false;
    };
    std::array<Kept, kKept> m_kept;
    int m_current = 0;
    uint64_t m_uses = 0;
    bool m_unchanged = false;
    bool m_anew = false;
};
// `value` as QJsonDocument writes a number: whole values within qint64
// without a fraction, others in their shortest form, infinities and NaN as
// null.
void appendAvrJsonNumber(QByteArray &out, double value);
void appendAvrJsonNumber(std::string &out, double value);
// "requestId" absent, or present and equal to id.
bool avrReplyIdMatches(const QJsonObject &reply, uint64_t id);

// The decimal digits of a count that mostly grows by a little (a request
// id, a cycle): a value up to 999 above the last one is added to its
// digits in place; any other is written anew. The digits are std::to_chars's.
class AvrDecimalCount
{
public:
    std::string_view digits(uint64_t value)
    {
        const uint64_t step = value - m_value;
        if (m_length == 0 || value < m_value || step > 999)
            return written(value);
        m_value = value;
        // the step added from the last digit on, carrying
        unsigned carry = unsigned(step);
        for (int i = kRoom - 1; carry && i >= kRoom - m_length; --i) {
            const unsigned d = unsigned(m_text[i] - '0') + carry % 10;
            carry /= 10;
            m_text[i] = char('0' + d % 10);
            carry += d / 10;
        }
        if (carry) {
            // one digit more (999 + 1) or more (up to 1998 + ...): written anew
            return written(value);
        }
        return std::string_view(m_text + kRoom - m_length, size_t(m_length));
    }

private:
    static constexpr int kRoom = 24;
    std::string_view written(uint64_t value);
    char m_text[kRoom] = {};
    int m_length = 0;
    uint64_t m_value = 0;
};

} // namespace studio::arduino
