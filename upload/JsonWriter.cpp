#include "upload/JsonWriter.h"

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
    result.reserve(value.size() + 2);
    result += QLatin1Char('"');
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '"': result += QLatin1String("\\\""); break;
        case '\\': result += QLatin1String("\\\\"); break;
        case 0x08: result += QLatin1String("\\b"); break;
        case 0x09: result += QLatin1String("\\t"); break;
        case 0x0A: result += QLatin1String("\\n"); break;
        case 0x0C: result += QLatin1String("\\f"); break;
        case 0x0D: result += QLatin1String("\\r"); break;
        default:
            if (c.unicode() < 0x20)
                result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                result += c;
        }
    }
    result += QLatin1Char('"');
    return result;
}
