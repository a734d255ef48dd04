#pragma once

#include "core/api_client.h"

#include <QStringList>

namespace velmora::test {

// Notes each time the client sends the user back to the login screen.
class RecordingRedirect final : public LoginRedirect
{
public:
    QStringList notices;
    QStringList emails;
    void replaceAllWithLogin(const QString &notice, const QString &email) override
    {
        notices.append(notice);
        emails.append(email);
    }
};

} // namespace velmora::test
