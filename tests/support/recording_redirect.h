#pragma once

#include "core/api_client.h"

#include <QStringList>

namespace velmora::test {

// Notes each time the client sends the user back to the login screen.
class RecordingRedirect final : public LoginRedirect
{
public:
    QStringList notices;
    void replaceAllWithLogin(const QString &notice) override { notices.append(notice); }
};

} // namespace velmora::test
