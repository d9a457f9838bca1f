#include "platform/TextCodec.h"

#include <QStringDecoder>

namespace {

// Windows-1252 at 0x80..0x9F; the five unassigned bytes keep their own code.
const char16_t cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The Windows-1252 byte of a character, or -1 when it has none. The five
// unassigned bytes stand for themselves, as DecodeText reads them.
int Cp1252Byte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; i++)
        if (cp1252High[i] == c)
            return 0x80 + i;
    return -1;
}

bool IsValidUtf8(const std::string &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding runs when its result becomes a QString.
    const QString decoded = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !utf8.hasError();
}

} // namespace

QString DecodeText(std::string_view bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError())
        return text;
    text.clear();
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        text.append(code >= 0x80 && code < 0xA0 ? QChar(cp1252High[code - 0x80]) : QChar(code));
    }
    return text;
}

std::string EncodeText(const QString &text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    bool ascii = true;
    for (QChar c : text) {
        const int byte = Cp1252Byte(c.unicode());
        if (byte < 0)
            return text.toUtf8().toStdString();
        ascii = ascii && byte < 0x80;
        bytes.push_back(static_cast<char>(byte));
    }
    if (!ascii && IsValidUtf8(bytes))
        return text.toUtf8().toStdString();
    return bytes;
}

QString FitTextToBytes(const QString &text, std::size_t maxBytes)
{
    // Every character takes at least one byte in either form, so no longer
    // beginning than maxBytes characters fits: a long paste is cut first,
    // and only the short rest is encoded again and again.
    qsizetype length = maxBytes < static_cast<std::size_t>(text.size()) ? static_cast<qsizetype>(maxBytes)
                                                                        : text.size();
    if (length > 0 && length < text.size() && text[length].isLowSurrogate() && text[length - 1].isHighSurrogate())
        length--;
    while (length > 0 && EncodeText(text.left(length)).size() > maxBytes) {
        length--;
        if (length > 0 && text[length].isLowSurrogate() && text[length - 1].isHighSurrogate())
            length--;
    }
    return text.left(length);
}
