// Fuzzes the web login reply reader with arbitrary bodies and a few content types.

#include "base/JsonReader.h"
#include "dialogs/LoginReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const QByteArray contentTypes[] = {"application/json", "application/json; charset=utf-8",
                                              "text/plain; charset=iso-8859-1",
                                              "application/json; charset=x-none"};
    // The first byte, modulo 4, picks the content type and the rest is the body: a first byte of 6
    // picks index 2, text/plain with iso-8859-1.
    const QByteArray &contentType = contentTypes[data[0] % 4];
    const QByteArray body(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    try {
        const LoginAnswer answer = LoginReply::read(body, contentType);
        // An answer marked ok must carry a hash and no error message, or the run traps.
        if (answer.ok && (answer.hash.isEmpty() || !answer.errMsg.isEmpty()))
            __builtin_trap();
    } catch (const JsonError &) {
    }
    return 0;
}
