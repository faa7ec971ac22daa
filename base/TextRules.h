#pragma once
// The text rules the decoders share: trimming of blanks and control
// characters, and letter case changes of the ASCII letters only.

#include <QString>
#include <QStringView>

namespace TextRules {

// Removes every character up to U+0020 from both ends.
QStringView trimmed(QStringView text);
QString upper(QStringView text);
// Whether `text` starts with `prefix`, comparing ASCII letters without case.
bool startsWithNoCase(QStringView text, QStringView prefix);
bool containsNoCase(QStringView text, QStringView needle);
// The first place of `needle` in `text` at or after `from`, ASCII letters
// without case; -1 when absent.
qsizetype indexOfNoCase(QStringView text, QStringView needle, qsizetype from = 0);

} // namespace TextRules
