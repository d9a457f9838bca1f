// Texts of the core (bytes) shown in windows. Our own texts and file names
// are UTF-8; texts from files of the original system are Windows-1252. A text
// that is valid UTF-8 is taken as UTF-8, any other as Windows-1252, so both
// show correctly.
#pragma once

#include <QString>

#include <string_view>

QString DecodeText(std::string_view bytes);
