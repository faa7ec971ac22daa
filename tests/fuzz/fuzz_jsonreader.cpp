// Fuzzes the reply reader: parsing, member lookup and reading as text or number.

#include "base/JsonReader.h"

#include <QString>

// Latin-1 maps each byte to one character, so any input reaches the parser.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const auto value = JsonReader::parse(text);
        if (!value)
            return 0;
        // Each member found is read as text and as a whole number; a JsonError from one of them is
        // caught here, so the other keys are still read.
        for (const char *key : {"type", "code", "message", "error", "hash"}) {
            if (const JsonValue *member = value->find(QString::fromLatin1(key))) {
                try {
                    member->toText();
                    member->toWholeNumber();
                } catch (const JsonError &) {
                }
            }
        }
    } catch (const JsonError &) {
    }
    return 0;
}
