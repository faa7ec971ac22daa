/*
 * Builds one JSON object text from string pairs. add appends the pairs in call order and keeps
 * duplicates, and text joins them with each key and value passed through quoted.
 */
#include "upload/JsonWriter.h"

namespace {

// The letter after the backslash for the characters with a short escape.
char namedEscape(char16_t c)
{
    switch (c) {
    case u'"':
        return '"';
    case u'\\':
        return '\\';
    case 0x08:
        return 'b';
    case 0x09:
        return 't';
    case 0x0A:
        return 'n';
    case 0x0C:
        return 'f';
    case 0x0D:
        return 'r';
    default:
        return 0;
    }
}

} // namespace

void JsonObjectWriter::add(const QString &key, const QString &value)
{
    m_members.append({key, value});
}

QString JsonObjectWriter::text() const
{
    QString result = QStringLiteral("{");
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        if (i > 0)
            result += QLatin1Char(',');
        result += quoted(m_members.at(i).first) + QLatin1Char(':') + quoted(m_members.at(i).second);
    }
    return result + QLatin1Char('}');
}

QString JsonObjectWriter::quoted(const QString &value)
{
    QString result;
    // Reserves room for the two quotes; escapes can still make the string grow.
    result.reserve(value.size() + 2);
    result += QLatin1Char('"');
    for (const QChar c : value) {
        if (const char escape = namedEscape(c.unicode())) {
            result += QLatin1Char('\\');
            result += QLatin1Char(escape);
        } else if (c.unicode() < 0x20) {
            result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            // Characters from U+0020 up, non-ASCII included, are copied as they are.
            result += c;
        }
    }
    result += QLatin1Char('"');
    return result;
}
