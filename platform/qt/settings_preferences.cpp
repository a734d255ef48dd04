/*
 * Keeps typed preferences in QSettings, either in the user's native store or in an INI file the
 * caller names. Getters fetch through raw and then convert, so a missing key and a value of the
 * wrong form both give nullopt; contains tells the two apart. Every change is followed by a sync,
 * so it does not wait for the event loop to be written out.
 */
#include "settings_preferences.h"

namespace velmora {

namespace {

// INI files keep no types: every value reads back as text, so the typed getters parse it.
std::optional<QVariant> raw(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return std::nullopt;
    return value;
}

} // namespace

SettingsPreferences::SettingsPreferences()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velmora"),
                 QStringLiteral("Velmora"))
{}

SettingsPreferences::SettingsPreferences(const QString &iniFile)
    : m_settings(iniFile, QSettings::IniFormat)
{}

std::optional<QString> SettingsPreferences::string(const QString &key) const
{
    const auto value = raw(m_settings, key);
    // QSettings reads an INI value with unquoted commas as a list, which is not accepted as a
    // string here.
    if (!value || !value->canConvert<QString>() || value->typeId() == QMetaType::QStringList)
        return std::nullopt;
    return value->toString();
}

std::optional<qint64> SettingsPreferences::integer(const QString &key) const
{
    const auto value = raw(m_settings, key);
    if (!value)
        return std::nullopt;
    bool ok = false;
    // Text must be a whole number: "42" gives 42, while "42px" clears ok and gives nullopt.
    const qint64 number = value->toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<bool> SettingsPreferences::boolean(const QString &key) const
{
    const auto value = raw(m_settings, key);
    if (!value)
        return std::nullopt;
    if (value->typeId() == QMetaType::Bool)
        return value->toBool();
    // Only the exact lower-case words count: "True" or "1" gives nullopt, not a guess.
    const QString text = value->toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

bool SettingsPreferences::contains(const QString &key) const
{
    return m_settings.contains(key);
}

void SettingsPreferences::setString(const QString &key, const QString &value)
{
    m_settings.setValue(key, value);
    m_settings.sync();
}

void SettingsPreferences::setInteger(const QString &key, qint64 value)
{
    m_settings.setValue(key, value);
    m_settings.sync();
}

void SettingsPreferences::setBoolean(const QString &key, bool value)
{
    m_settings.setValue(key, value);
    m_settings.sync();
}

void SettingsPreferences::remove(const QString &key)
{
    m_settings.remove(key);
    m_settings.sync();
}

} // namespace velmora
