#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace velmora {

// Typed values under text keys, per user. Reads are cheap and synchronous; a missing key or a
// value of another type reads as none.
class Preferences
{
public:
    virtual ~Preferences() = default;

    virtual std::optional<QString> string(const QString &key) const = 0;
    virtual std::optional<qint64> integer(const QString &key) const = 0;
    virtual std::optional<bool> boolean(const QString &key) const = 0;
    virtual bool contains(const QString &key) const = 0;

    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void setInteger(const QString &key, qint64 value) = 0;
    virtual void setBoolean(const QString &key, bool value) = 0;
    virtual void remove(const QString &key) = 0;
};

} // namespace velmora
