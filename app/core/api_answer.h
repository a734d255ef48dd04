#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace velmora {

// A platform answer (the envelope every request completes with), read the one way every caller
// reads it.
class ApiAnswer
{
public:
    // Implicit: the API client's requests complete with the envelope object.
    ApiAnswer(QJsonObject envelope = {}); // NOLINT(google-explicit-constructor)

    // Only the value true counts.
    bool succeeded() const;
    QJsonValue data() const { return m_envelope.value(QLatin1String("data")); }
    // The data when the answer succeeded with a record; none otherwise.
    std::optional<QJsonObject> record() const;
    // The message as text (see valueText); none when absent or null.
    std::optional<QString> message() const;
    // The message, or `fallback` when there is none or it is blank.
    QString messageOr(const QString &fallback) const;
    // No answer arrived at all.
    bool isOffline() const;
    // The session could not be renewed; the user is already on the way to the login screen.
    bool authLost() const;

    const QJsonObject &envelope() const { return m_envelope; }

private:
    QJsonObject m_envelope;
};

// A JSON value as text, as the server sent it: texts unchanged, numbers as in numberText,
// true/false, records and lists as compact JSON; empty for null or nothing.
QString valueText(const QJsonValue &value);

// A number as received: whole numbers without a fraction, others in the shortest form that reads
// back the same; 0 for what is not a finite number.
QString numberText(double value);

} // namespace velmora
