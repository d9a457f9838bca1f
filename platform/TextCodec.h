// Texts of the core (bytes) shown in windows, and texts typed in windows
// written back as bytes. Our own texts and file names are UTF-8; texts from
// files of the original system are Windows-1252. A text that is valid UTF-8
// is taken as UTF-8, any other as Windows-1252, so both show correctly.
#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

QString DecodeText(std::string_view bytes);

// The bytes of a typed text for a file: Windows-1252, what the original
// system's files hold, when every character has a Windows-1252 form; UTF-8
// otherwise, and also where the Windows-1252 bytes would read as a different
// UTF-8 text ("Ã©"), so that DecodeText always gives the text back.
std::string EncodeText(const QString &text);

// The longest beginning of text whose EncodeText takes at most maxBytes
// bytes, cut between characters (a surrogate pair stays whole).
QString FitTextToBytes(const QString &text, std::size_t maxBytes);
