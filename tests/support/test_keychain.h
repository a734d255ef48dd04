#pragma once

#include <QString>
#include <QUuid>

namespace velmora::test {

// A keychain service name of the test's own, so runs never see each other's entries.
inline QString uniqueKeychainService()
{
    return QStringLiteral("velmora-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace velmora::test
