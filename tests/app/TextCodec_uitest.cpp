// Texts between windows and files: what a typed text is written as, that it
// reads back as typed, and the byte limit that never cuts a character.
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// EncodeText writes one byte per character when the whole text has a Windows-1252 form, and UTF-8
// otherwise. The second check requires DecodeText to give back the typed text in every case. This
// matters most for the two-character case whose one-byte form would read as UTF-8: its expected
// four bytes differ from that two-byte form, so decoding cannot mistake it.
TEST(TextCodec, TypedTextIsWrittenAsWindows1252WhenItCanBeAndReadsBackTheSame)
{
    struct Case {
        const char *name;
        QString text;
        std::string bytes;
    };
    const Case cases[] = {
        {"ascii", "late bus", "late bus"},
        {"latin", QString::fromUtf8("Zürich €5"), "Z\xfcrich \x80" "5"},
        {"outside Windows-1252", QString::fromUtf8("Łódź"), "\xc5\x81\xc3\xb3\x64\xc5\xba"},
        {"Windows-1252 bytes that read as UTF-8", QString::fromUtf8("Ã©"), "\xc3\x83\xc2\xa9"},
        {"beyond the basic plane", QString::fromUtf8("bus 🚌"), "bus \xf0\x9f\x9a\x8c"},
    };
    for (const Case &c : cases) {
        // SCOPED_TRACE adds the case name to any failure from both checks in this iteration.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodeText(c.text), c.bytes);
        EXPECT_EQ(DecodeText(EncodeText(c.text)), c.text);
    }
}

// FitTextToBytes keeps the longest start of the text whose encoding fits maxBytes, counting bytes
// in the form EncodeText would choose. For example, "aŁŁ" needs UTF-8 (1 + 2 + 2 = 5 bytes), so a
// limit of 4 keeps "aŁ" at 3 bytes rather than half a character. "ab🚌" needs 2 + 4 = 6 bytes, so a
// limit of 5 drops the whole surrogate pair. 20000 copies of Ł at 2 bytes each fit 16 characters
// into 32 bytes.
TEST(TextCodec, FittingCountsBytesAndKeepsCharactersWhole)
{
    struct Case {
        const char *name;
        QString text;
        std::size_t maxBytes;
        QString fitted;
    };
    const Case cases[] = {
        {"fits", "abc", 3, "abc"},
        {"cut", "abcdef", 4, "abcd"},
        {"Windows-1252 counts one byte", QString::fromUtf8("ääää"), 3, QString::fromUtf8("äää")},
        {"UTF-8 character not split", QString::fromUtf8("aŁŁ"), 4, QString::fromUtf8("aŁ")},
        {"surrogate pair kept whole", QString::fromUtf8("ab🚌"), 5, "ab"},
        // Without its last character the text has a Windows-1252 form again.
        {"dropping the only wide character", QString::fromUtf8("ééé🚌"), 4, QString::fromUtf8("ééé")},
        {"nothing fits", "abc", 0, ""},
        {"a long paste", QString(32767, 'x'), 32, QString(32, 'x')},
        {"a long paste cut before a surrogate pair", QString(31, 'x') + QString::fromUtf8("🚌") + QString(100, 'y'), 32,
         QString(31, 'x')},
        {"a long paste of wide characters", QString(20000, QChar(0x0141)), 32, QString(16, QChar(0x0141))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString fitted = FitTextToBytes(c.text, c.maxBytes);
        EXPECT_EQ(fitted, c.fitted);
        // Independent of the expected text, every fitted result must encode within the limit.
        EXPECT_LE(EncodeText(fitted).size(), c.maxBytes);
    }
}

} // namespace
