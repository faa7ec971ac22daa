#pragma once
// Compact JSON text of one object of string members, in the order they are
// added, with the escaping that the live server's line protocol expects.

#include <QList>
#include <QPair>
#include <QString>

class JsonObjectWriter
{
public:
    void add(const QString &key, const QString &value);
    // "{" + "key":"value" pairs joined by "," + "}", with no blanks anywhere.
    QString text() const;

    // A JSON string literal: \" \\ \b \t \n \f \r, every other character below
    // U+0020 as \u00xx (lower-case hex); "/" and everything else unchanged.
    static QString quoted(const QString &value);

private:
    QList<QPair<QString, QString>> m_members;
};
