/*
 * Validates JSON with a recursive-descent parser that moves one pointer forward over the caller's
 * bytes, then lets a second pass pick out values as spans of those bytes. document() must accept
 * the text first, because the walking calls ignore parse failures. That check leaves the pointer
 * at the end, so a walk starts with a new scanner. Spans and the raw byte arrays made from them
 * point into the buffer, which must outlive them.
 */
#pragma once

// A validating JSON scanner over the document bytes. The document can hold
// up to 256 MiB of base64 text; scanning it in place (instead of building a
// QJsonDocument, whose strings become UTF-16 copies) keeps the reader's peak
// memory near the document plus the unpacked files.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>

#include <cstring>

namespace studio::bundle {

// A half-open range of bytes owned by someone else: end is one past the last byte.
struct Span
{
    const char *begin = nullptr;
    const char *end = nullptr;
    // Tests begin alone, so an empty range with a non-null begin still counts as valid.
    bool valid() const { return begin != nullptr; }
};

class JsonScanner
{
public:
    JsonScanner(const char *begin, const char *end)
        : m_p(begin)
        , m_end(end)
    {}

    // Validates one complete JSON text.
    bool document()
    {
        ws();
        if (!value(0))
            return false;
        ws();
        // Anything but whitespace after the value fails the check, so "{} x" is refused.
        return m_p == m_end;
    }

    // Walking a text known to be valid.
    const char *pos() const { return m_p; }
    void ws()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }
    // Leading whitespace is consumed even when the character does not match, so a failed eat can
    // still move the position to the next token.
    bool eat(char c)
    {
        ws();
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }
    bool peekIs(char c)
    {
        ws();
        return m_p < m_end && *m_p == c;
    }
    Span nextValue()
    {
        // Skipping whitespace before taking the start puts the value's first character at begin,
        // which isString and isNumber rely on.
        ws();
        const char *b = m_p;
        // The result is dropped because the text is already validated. The depth count restarts at
        // 0 here.
        value(0);
        return {b, m_p};
    }

private:
    // Bounds the recursion and with it the stack use: 1024 nested containers pass, the 1025th is
    // refused.
    static constexpr int kMaxDepth = 1024;

    // Chooses the parser by the first byte, so the caller must have skipped whitespace. Scalars do
    // not add to the depth.
    bool value(int depth)
    {
        if (m_p >= m_end)
            return false;
        switch (*m_p) {
        case '{': return object(depth + 1);
        case '[': return array(depth + 1);
        case '"': return string();
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        // A stray character also lands here and fails in number() for want of a digit.
        default: return number();
        }
    }

    bool object(int depth)
    {
        if (depth > kMaxDepth)
            return false;
        ++m_p;
        ws();
        // The empty object is handled before the loop, because the loop demands a member after
        // each comma and so refuses {"a":1,}.
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return true;
        }
        for (;;) {
            ws();
            if (m_p >= m_end || *m_p != '"' || !string())
                return false;
            ws();
            if (m_p >= m_end || *m_p++ != ':')
                return false;
            ws();
            if (!value(depth))
                return false;
            ws();
            if (m_p >= m_end)
                return false;
            const char c = *m_p++;
            if (c == '}')
                return true;
            if (c != ',')
                return false;
        }
    }

    // Works like object() without names. In [1,] the value after the comma would start at ']',
    // which number() refuses.
    bool array(int depth)
    {
        if (depth > kMaxDepth)
            return false;
        ++m_p;
        ws();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return true;
        }
        for (;;) {
            ws();
            if (!value(depth))
                return false;
            ws();
            if (m_p >= m_end)
                return false;
            const char c = *m_p++;
            if (c == ']')
                return true;
            if (c != ',')
                return false;
        }
    }

    static bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

    // Checks the string and steps past its closing quote without decoding it.
    bool string()
    {
        ++m_p; // opening quote
        while (m_p < m_end) {
            const uchar c = uchar(*m_p);
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (m_end - m_p < 2)
                    return false;
                const char e = m_p[1];
                if (e == 'u') {
                    // The length test comes first so that the four hex digits are not read beyond
                    // the end.
                    if (m_end - m_p < 6 || !isHex(m_p[2]) || !isHex(m_p[3]) || !isHex(m_p[4]) || !isHex(m_p[5]))
                        return false;
                    m_p += 6;
                } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r'
                           || e == 't') {
                    m_p += 2;
                } else {
                    return false;
                }
                continue;
            }
            if (c < 0x80) {
                ++m_p;
                continue;
            }
            if (!utf8Sequence())
                return false;
        }
        return false;
    }

    // Checks one multi-byte character and steps over it. The bytes E2 82 AC start with cp = 2,
    // then give 0x82 and 0x20AC, and the pointer moves by 3.
    bool utf8Sequence()
    {
        const uchar c = uchar(*m_p);
        int n;
        char32_t cp;
        // n counts the bytes after the lead byte. C0 and C1 could only begin overlong forms, and
        // F5 upwards would exceed U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (m_end - m_p <= n)
            return false;
        for (int i = 1; i <= n; ++i) {
            const uchar t = uchar(m_p[i]);
            if ((t & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Refuses overlong forms (E0 80 80 yields 0), values past the Unicode range and
        // surrogates. Two-byte forms need no overlong test, since C2 already starts at U+0080.
        if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        m_p += n + 1;
        return true;
    }

    bool digits()
    {
        const char *b = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p > b;
    }

    bool number()
    {
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        if (m_p >= m_end)
            return false;
        // A leading zero stands alone: in 012 the number ends after 0, and the caller then fails
        // on the 1 where it expects a separator or the end.
        if (*m_p == '0')
            ++m_p;
        else if (!digits())
            return false;
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (!digits())
                return false;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (!digits())
                return false;
        }
        return true;
    }

    bool literal(const char *word)
    {
        const qsizetype n = qsizetype(qstrlen(word));
        // The length is compared first so that memcmp stays inside the text. What follows the word
        // is left to the caller, which refuses truex.
        if (m_end - m_p < n || std::memcmp(m_p, word, size_t(n)) != 0)
            return false;
        m_p += n;
        return true;
    }

    const char *m_p;
    const char *m_end;
};

// The value of a valid JSON text span, through Qt's own conversion.
inline QJsonValue spanValue(const Span &span)
{
    // The brackets make a bare scalar a document that QJsonDocument accepts: 12 becomes [12], and
    // element 0 is the result. This copies the span, so its cost grows with the value.
    QByteArray wrapped;
    wrapped.reserve(span.end - span.begin + 2);
    wrapped.append('[').append(span.begin, span.end - span.begin).append(']');
    return QJsonDocument::fromJson(wrapped).array().at(0);
}

// Calls `member` with each name and value span of an object whose '{' the
// scanner has just eaten, up to and including its '}'.
template <typename Member> void scanMembers(JsonScanner &s, Member member)
{
    if (s.eat('}'))
        return;
    do {
        // Members arrive in document order, and a repeated name is passed on again. The value
        // stays a raw span, so the callback decides whether to convert it.
        const Span key = s.nextValue();
        s.eat(':');
        const Span value = s.nextValue();
        member(spanValue(key).toString(), value);
    } while (s.eat(','));
}

// In valid JSON the first byte settles the type. The span must not be empty, because that byte is
// read.
inline bool isString(const Span &s)
{
    return s.valid() && *s.begin == '"';
}
inline bool isNumber(const Span &s)
{
    return s.valid() && (*s.begin == '-' || (*s.begin >= '0' && *s.begin <= '9'));
}

inline double spanNumber(const Span &s)
{
    return QByteArray::fromRawData(s.begin, s.end - s.begin).toDouble();
}

// A string span whose text is plain ASCII without escapes, or empty.
inline QByteArray plainAsciiString(const Span &s)
{
    // Expects a string span with both quotes and looks at the bytes between them.
    for (const char *p = s.begin + 1; p < s.end - 1; ++p)
        if (*p == '\\' || uchar(*p) >= 0x80)
            return {};
    // The result borrows the document's bytes without copying. An empty string also gives an empty
    // array, so the caller cannot tell it from refused text.
    return QByteArray::fromRawData(s.begin + 1, s.end - s.begin - 2);
}

} // namespace studio::bundle
