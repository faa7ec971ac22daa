#pragma once
// A small reader for the one-object JSON replies of the live server and the
// web login API: exact keys, the first member with a key wins, values read as text or number.

#include <QList>
#include <QPair>
#include <QString>
#include <optional>
#include <stdexcept>

// A reply that is not well-formed JSON, or a value that cannot be read as asked.
class JsonError : public std::runtime_error
{
public:
    explicit JsonError(const QString &message);
};

class JsonValue
{
public:
    enum class Type { Null, Bool, Number, String, Object, Array };

    Type type() const { return m_type; }
    bool isObject() const { return m_type == Type::Object; }

    // Object members in document order; duplicates are kept, find() takes the first.
    const JsonValue *find(const QString &key) const;
    bool contains(const QString &key) const { return find(key) != nullptr; }

    // The value as text: a string's value, an integer's digits, a fraction's
    // decimal text with ".", true/false as words. Null, objects and arrays throw.
    QString toText() const;
    // The member `key` as text; an absent member reads as the empty text.
    QString memberText(const QString &key) const;
    // The value as a whole number: integers as they are, fractions truncated
    // toward zero, true/false as 1/0, a string as the number it spells (1 when
    // it spells none). Null, objects and arrays throw.
    qint64 toWholeNumber() const;

private:
    friend class JsonParser;
    Type m_type = Type::Null;
    QString m_text; // string value, number literal, or "true"/"false"
    QList<QPair<QString, JsonValue>> m_members;
    QList<JsonValue> m_items;
};

namespace JsonReader {

// Parses one JSON text. Returns no value when the text holds nothing but
// characters up to U+0020; throws JsonError when it is not well-formed.
std::optional<JsonValue> parse(const QString &text);

} // namespace JsonReader
