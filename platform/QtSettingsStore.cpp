/*
 * Reads and writes named int32, double and string values through one QSettings object. Names are
 * turned into keys by decoding their UTF-8 bytes. Each Read checks contains first, so a missing
 * key answers Missing. It then accepts the stored variant's own type or, for numbers, a text that
 * parses completely. Anything else answers WrongType and leaves value unchanged. Writes are
 * refused on a store that is not writable, and doubles are stored as text. Flush syncs and reports
 * the status, and OpenProgramSettings names the store after the running program's file.
 */
#include "platform/QtSettingsStore.h"

#include "basics/Settings.h"
#include "basics/TextScan.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

QString KeyOf(std::string_view name)
{
    // A string_view is not terminated, so its size is passed along with its data.
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

bool IsIntegerType(const QVariant &value)
{
    // Integer variants of either width and sign are accepted; ReadInt checks that the value fits
    // in int32.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

QtSettingsStore::QtSettingsStore(const QString &organisation, const QString &application)
    : settings_(organisation, application)
{
}

QtSettingsStore::QtSettingsStore(const QString &iniFileName) : settings_(iniFileName, QSettings::IniFormat)
{
}

StoredValue QtSettingsStore::ReadInt(std::string_view name, std::int32_t &value)
{
    const QString key = KeyOf(name);
    // Checked first, so that a missing key is told apart from a stored value of the wrong type.
    if (!settings_.contains(key))
        return StoredValue::Missing;
    const QVariant stored = settings_.value(key);
    if (IsIntegerType(stored)) {
        bool ok = false;
        // Read as 64 bits and then range-checked: a stored 3000000000 answers WrongType rather
        // than wrapping to a negative int32.
        const qlonglong number = stored.toLongLong(&ok);
        if (!ok || number < std::numeric_limits<std::int32_t>::min() ||
            number > std::numeric_limits<std::int32_t>::max())
            return StoredValue::WrongType;
        value = static_cast<std::int32_t>(number);
        return StoredValue::Present;
    }
    // Text values, which an INI file holds, are accepted only when they are a whole int.
    if (stored.typeId() != QMetaType::QString)
        return StoredValue::WrongType;
    const QByteArray text = stored.toString().toUtf8();
    const std::string_view view(text.constData(), static_cast<std::size_t>(text.size()));
    std::size_t offset = 0;
    std::int32_t number = 0;
    // ScanInt must succeed and stop at the last byte, so trailing bytes such as "12x" answer
    // WrongType.
    if (ScanInt(view, offset, number) != ScanResult::Ok || offset != view.size())
        return StoredValue::WrongType;
    value = number;
    return StoredValue::Present;
}

StoredValue QtSettingsStore::ReadDouble(std::string_view name, double &value)
{
    const QString key = KeyOf(name);
    if (!settings_.contains(key))
        return StoredValue::Missing;
    const QVariant stored = settings_.value(key);
    if (stored.typeId() == QMetaType::Double) {
        value = stored.toDouble();
        return StoredValue::Present;
    }
    if (stored.typeId() != QMetaType::QString)
        return StoredValue::WrongType;
    const QByteArray text = stored.toString().toUtf8();
    double number = 0.0;
    const char *end = text.constData() + text.size();
    // from_chars parses in the C locale whatever the user's locale is. An empty text, a parse
    // error or trailing bytes such as "1.5 " answer WrongType.
    auto [stop, error] = std::from_chars(text.constData(), end, number);
    if (text.isEmpty() || error != std::errc() || stop != end)
        return StoredValue::WrongType;
    value = number;
    return StoredValue::Present;
}

StoredValue QtSettingsStore::ReadString(std::string_view name, std::string &value)
{
    const QString key = KeyOf(name);
    if (!settings_.contains(key))
        return StoredValue::Missing;
    const QVariant stored = settings_.value(key);
    // Only a string variant is accepted: a number stored by WriteInt answers WrongType here rather
    // than giving its digits.
    if (stored.typeId() != QMetaType::QString)
        return StoredValue::WrongType;
    // toStdString gives the text's UTF-8 bytes.
    value = stored.toString().toStdString();
    return StoredValue::Present;
}

bool QtSettingsStore::WriteInt(std::string_view name, std::int32_t value)
{
    // Nothing is written to a read-only store; the caller learns this from false.
    if (!settings_.isWritable())
        return false;
    settings_.setValue(KeyOf(name), value);
    return true;
}

bool QtSettingsStore::WriteDouble(std::string_view name, double value)
{
    if (!settings_.isWritable())
        return false;
    // As text in the C locale, shortest form that reads back exactly.
    char text[64];
    // The shortest round-trip form of a double is far shorter than 64 characters.
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    if (error != std::errc())
        return false;
    // Latin-1 is enough here, because to_chars writes only ASCII.
    settings_.setValue(KeyOf(name), QString::fromLatin1(text, end - text));
    return true;
}

bool QtSettingsStore::WriteString(std::string_view name, std::string_view value)
{
    if (!settings_.isWritable())
        return false;
    settings_.setValue(KeyOf(name), QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    return true;
}

bool QtSettingsStore::Flush()
{
    // sync writes pending changes, and status then reports any access or format error it met.
    settings_.sync();
    return settings_.status() == QSettings::NoError;
}

std::unique_ptr<QtSettingsStore> OpenProgramSettings()
{
    // Only the file name, with its extension and without its directory, goes to
    // SettingsApplicationName.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const std::string application = SettingsApplicationName(program.toStdString());
    return std::make_unique<QtSettingsStore>(QString::fromLatin1(SETTINGS_ORGANISATION),
                                             QString::fromStdString(application));
}
