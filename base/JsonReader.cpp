/*
 * Parses one JSON text by recursive descent into a JsonValue tree that JsonParser, a friend, fills
 * directly. Numbers, strings and the two booleans are kept as text, and toText and toWholeNumber
 * convert on demand. Object members keep document order, duplicates included. Every syntax error
 * throws JsonError, which names the position in UTF-16 units.
 */
#include "base/JsonReader.h"

#include <QLocale>

#include <algorithm>

#include <cmath>

namespace {
// value() starts at depth 0 and adds one for each nested object or array, so a value nested more
// than 64 levels deep fails before the recursion goes further.
constexpr int MaxDepth = 64;

QString numberText(double value)
{
    // Shortest text that reads back as the same double: "3.10" gives "3.1", "2.5E-3" gives
    // "0.0025".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

bool isIntegerLiteral(const QString &literal)
{
    // The literal has already passed number(), so without '.', 'e' or 'E' it can only be an
    // optional minus and digits, e.g. "-12".
    return !literal.contains(QLatin1Char('.')) && !literal.contains(QLatin1Char('e')) &&
           !literal.contains(QLatin1Char('E'));
}
} // namespace

JsonError::JsonError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

class JsonParser
{
public:
    explicit JsonParser(const QString &text)
        : m_text(text)
    {}

    // Skips blanks as a side effect, so parse() can check for trailing text by calling atEnd()
    // after the value.
    bool atEnd()
    {
        skipBlanks();
        return m_pos >= m_text.size();
    }

    JsonValue value(int depth)
    {
        if (depth > MaxDepth)
            fail(QStringLiteral("nesting too deep"));
        skipBlanks();
        if (m_pos >= m_text.size())
            fail(QStringLiteral("unexpected end of text"));
        // The first non-blank character chooses the kind of value.
        const QChar c = m_text.at(m_pos);
        JsonValue result;
        if (c == QLatin1Char('{')) {
            result.m_type = JsonValue::Type::Object;
            ++m_pos;
            // Covers "{}" and "{ }", because consume() skips blanks first.
            if (consume(QLatin1Char('}')))
                return result;
            do {
                skipBlanks();
                // A trailing comma, as in {"a":1,}, lands here and fails with "member name
                // expected".
                if (peek() != QLatin1Char('"'))
                    fail(QStringLiteral("member name expected"));
                const QString key = string();
                if (!consume(QLatin1Char(':')))
                    fail(QStringLiteral("':' expected"));
                // Duplicate keys are all appended; find() returns the first.
                result.m_members.append({key, value(depth + 1)});
            } while (consume(QLatin1Char(',')));
            if (!consume(QLatin1Char('}')))
                fail(QStringLiteral("'}' expected"));
        } else if (c == QLatin1Char('[')) {
            result.m_type = JsonValue::Type::Array;
            ++m_pos;
            if (consume(QLatin1Char(']')))
                return result;
            do {
                // A trailing comma, as in [1,], fails inside the recursive call with "unexpected
                // character".
                result.m_items.append(value(depth + 1));
            } while (consume(QLatin1Char(',')));
            if (!consume(QLatin1Char(']')))
                fail(QStringLiteral("']' expected"));
        } else if (c == QLatin1Char('"')) {
            result.m_type = JsonValue::Type::String;
            result.m_text = string();
        } else if (word(QStringLiteral("true")) || word(QStringLiteral("false"))) {
            result.m_type = JsonValue::Type::Bool;
            // m_lastWord records which of the two words matched, since either side of the || may
            // have.
            result.m_text = m_lastWord;
        } else if (word(QStringLiteral("null"))) {
            result.m_type = JsonValue::Type::Null;
        } else if (c == QLatin1Char('-') || c.isDigit()) {
            result.m_type = JsonValue::Type::Number;
            result.m_text = number();
        } else {
            fail(QStringLiteral("unexpected character"));
        }
        return result;
    }

private:
    [[noreturn]] void fail(const QString &what) const
    {
        // Reports m_pos at the moment of failure, an index into the text in UTF-16 units.
        throw JsonError(QStringLiteral("Invalid JSON at position %1: %2").arg(m_pos).arg(what));
    }

    void skipBlanks()
    {
        // Skips every character up to U+0020, which includes control characters as well as space,
        // tab and line breaks.
        while (m_pos < m_text.size() && m_text.at(m_pos).unicode() <= 0x20)
            ++m_pos;
    }

    // At the end of the text this returns a null QChar, which equals none of the characters the
    // callers compare with.
    QChar peek() const { return m_pos < m_text.size() ? m_text.at(m_pos) : QChar(); }

    bool consume(QChar expected)
    {
        skipBlanks();
        if (peek() != expected)
            return false;
        ++m_pos;
        return true;
    }

    bool word(const QString &expected)
    {
        // No blanks are skipped here; value() did so before calling.
        if (m_text.mid(m_pos, expected.size()) != expected)
            return false;
        m_pos += expected.size();
        m_lastWord = expected;
        return true;
    }

    // Consumes -?digits(.digits)?([eE][+-]?digits)? and returns exactly the consumed text;
    // "-1.5e+3" is taken whole, while "1." and "1e" fail with "digit expected".
    QString number()
    {
        const qsizetype start = m_pos;
        auto digits = [this] {
            const qsizetype from = m_pos;
            while (m_pos < m_text.size() && m_text.at(m_pos).isDigit() && m_text.at(m_pos).unicode() < 0x80)
                ++m_pos;
            return m_pos > from;
        };
        if (peek() == QLatin1Char('-'))
            ++m_pos;
        if (!digits())
            fail(QStringLiteral("digit expected"));
        if (peek() == QLatin1Char('.')) {
            ++m_pos;
            if (!digits())
                fail(QStringLiteral("digit expected"));
        }
        if (peek() == QLatin1Char('e') || peek() == QLatin1Char('E')) {
            ++m_pos;
            if (peek() == QLatin1Char('+') || peek() == QLatin1Char('-'))
                ++m_pos;
            if (!digits())
                fail(QStringLiteral("digit expected"));
        }
        return m_text.mid(start, m_pos - start);
    }

    // Called with m_pos on the opening quote; leaves m_pos just after the closing quote.
    QString string()
    {
        ++m_pos; // opening quote
        QString result;
        while (true) {
            if (m_pos >= m_text.size())
                fail(QStringLiteral("unterminated string"));
            const QChar c = m_text.at(m_pos++);
            if (c == QLatin1Char('"'))
                return result;
            // A raw control character below U+0020 must be escaped inside a string.
            if (c.unicode() < 0x20)
                fail(QStringLiteral("control character in string"));
            if (c != QLatin1Char('\\')) {
                result.append(c);
                continue;
            }
            if (m_pos >= m_text.size())
                fail(QStringLiteral("unterminated escape"));
            const QChar e = m_text.at(m_pos++);
            switch (e.unicode()) {
            case '"':
                result.append(QLatin1Char('"'));
                break;
            case '\\':
                result.append(QLatin1Char('\\'));
                break;
            case '/':
                result.append(QLatin1Char('/'));
                break;
            case 'b':
                result.append(QChar(0x08));
                break;
            case 'f':
                result.append(QChar(0x0C));
                break;
            case 'n':
                result.append(QChar(0x0A));
                break;
            case 'r':
                result.append(QChar(0x0D));
                break;
            case 't':
                result.append(QChar(0x09));
                break;
            case 'u': {
                const QString hex = m_text.mid(m_pos, 4);
                const bool allHex = hex.size() == 4 && std::all_of(hex.begin(), hex.end(), [](QChar h) {
                                        return h.isDigit() ? h.unicode() < 0x80
                                                           : (h.toLower() >= QLatin1Char('a') &&
                                                              h.toLower() <= QLatin1Char('f'));
                                    });
                if (!allHex)
                    fail(QStringLiteral("bad \\u escape"));
                // Four hex digits always fit in 16 bits: "00e9" gives 0xE9. Each escape yields one
                // UTF-16 unit, so a surrogate pair written as two escapes ends up as two adjacent
                // units in the result.
                const ushort code = hex.toUShort(nullptr, 16);
                m_pos += 4;
                result.append(QChar(code));
                break;
            }
            default:
                fail(QStringLiteral("bad escape"));
            }
        }
    }

    // A reference to the caller's text; parse() keeps that text alive for the whole life of the
    // parser.
    const QString &m_text;
    qsizetype m_pos = 0;
    QString m_lastWord;
};

const JsonValue *JsonValue::find(const QString &key) const
{
    // A linear scan in document order: for {"a":1,"a":2}, find("a") returns the 1.
    for (const auto &member : m_members) {
        if (member.first == key)
            return &member.second;
    }
    return nullptr;
}

QString JsonValue::toText() const
{
    switch (m_type) {
    case Type::String:
    case Type::Bool:
        return m_text;
    case Type::Number:
        // An integer literal is returned exactly as written; a fraction is reformatted, e.g.
        // "3.10" becomes "3.1".
        return isIntegerLiteral(m_text) ? m_text : numberText(m_text.toDouble());
    case Type::Null:
        throw JsonError(QStringLiteral("A null value cannot be read as text"));
    case Type::Object:
        throw JsonError(QStringLiteral("An object cannot be read as text"));
    case Type::Array:
        throw JsonError(QStringLiteral("An array cannot be read as text"));
    }
    // Reached only for a type value outside the enumeration.
    return {};
}

QString JsonValue::memberText(const QString &key) const
{
    const JsonValue *member = find(key);
    // An absent member gives empty text, but a member that is present and null throws through
    // toText().
    return member ? member->toText() : QString();
}

qint64 JsonValue::toWholeNumber() const
{
    auto truncated = [](double value) -> qint64 {
        if (!std::isfinite(value))
            return 1;
        // The clamp keeps the value inside the qint64 range (about ±9.22e18) before conversion:
        // "1e30" gives 9200000000000000000.
        return qint64(std::trunc(std::clamp(value, -9.2e18, 9.2e18)));
    };
    switch (m_type) {
    case Type::Bool:
        return m_text == QLatin1String("true") ? 1 : 0;
    case Type::Number: {
        bool ok = false;
        const qint64 whole = m_text.toLongLong(&ok);
        // "12" converts directly; "-12.9" fails toLongLong, then reads as the double -12.9 and
        // truncates to -12.
        return ok ? whole : truncated(m_text.toDouble());
    }
    case Type::String: {
        bool ok = false;
        // A string that spells a number follows the same route: "42" gives 42, "3.7" gives 3.
        const qint64 whole = m_text.toLongLong(&ok);
        if (ok)
            return whole;
        const double fraction = m_text.toDouble(&ok);
        return ok ? truncated(fraction) : 1;
    }
    default:
        // For Null, Object and Array, toText() throws the matching JsonError, so the return below
        // is not reached for them.
        toText(); // throws with the reason
    }
    return 1;
}

namespace JsonReader {

std::optional<JsonValue> parse(const QString &text)
{
    JsonParser parser(text);
    // Empty or blank text yields no value instead of an error.
    if (parser.atEnd())
        return std::nullopt;
    JsonValue result = parser.value(0);
    // Only blanks may follow the top value: "{} x" throws here.
    if (!parser.atEnd())
        throw JsonError(QStringLiteral("Invalid JSON: unexpected text after the value"));
    return result;
}

} // namespace JsonReader
