#pragma once

#include "platform/preferences.h"

#include <QSettings>

namespace velmora {

// QSettings: the registry on Windows, an INI file under the user's config folder elsewhere.
class SettingsPreferences final : public Preferences
{
public:
    SettingsPreferences();
    // For tests and tools: an INI file of their own.
    explicit SettingsPreferences(const QString &iniFile);

    std::optional<QString> string(const QString &key) const override;
    std::optional<qint64> integer(const QString &key) const override;
    std::optional<bool> boolean(const QString &key) const override;
    bool contains(const QString &key) const override;

    void setString(const QString &key, const QString &value) override;
    void setInteger(const QString &key, qint64 value) override;
    void setBoolean(const QString &key, bool value) override;
    void remove(const QString &key) override;

private:
    mutable QSettings m_settings;
};

} // namespace velmora
