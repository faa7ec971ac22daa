/*
 * Trims characters up to U+0020 and changes and compares letter case for ASCII letters only; all
 * other characters, such as 'Ä', pass through unchanged.
 */
#include "base/TextRules.h"

namespace TextRules {

namespace {

char16_t lowerChar(char16_t c)
{
    // Shifts only 'A' to 'Z' by the ASCII case offset; every other code unit is returned as it is.
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

char16_t upperChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

// Requires at + needle.size() to be at most text.size(); both callers check this before calling.
bool equalNoCaseAt(QStringView text, qsizetype at, QStringView needle)
{
    for (qsizetype i = 0; i < needle.size(); ++i) {
        if (lowerChar(text[at + i].unicode()) != lowerChar(needle[i].unicode()))
            return false;
    }
    return true;
}

} // namespace

QStringView trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Text that is all blanks gives an empty view.
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

QString upper(QStringView text)
{
    QString result(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        result[i] = QChar(upperChar(text[i].unicode()));
    return result;
}

bool startsWithNoCase(QStringView text, QStringView prefix)
{
    return text.size() >= prefix.size() && equalNoCaseAt(text, 0, prefix);
}

bool containsNoCase(QStringView text, QStringView needle)
{
    return indexOfNoCase(text, needle) >= 0;
}

qsizetype indexOfNoCase(QStringView text, QStringView needle, qsizetype from)
{
    // A negative `from` starts at 0. An empty needle is found at the start position whenever that
    // position is at most text.size().
    for (qsizetype at = qMax<qsizetype>(from, 0); at + needle.size() <= text.size(); ++at) {
        if (equalNoCaseAt(text, at, needle))
            return at;
    }
    return -1;
}

} // namespace TextRules
