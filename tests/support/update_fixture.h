#pragma once

#include "platform/known_folders.h"
#include "services/zelk_updater.h"

#include "sim/platform_simulator.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velmora::test {

// Every folder the updater asks for is one temporary folder of the test's.
class TemporaryKnownFolders final : public KnownFolders
{
public:
    QString folder;
    QString applicationSupport() const override { return folder; }
    QString temporary() const override { return folder; }
};

// The check's answer for the installer the simulator serves.
inline ZelkUpdateInfo updateFor(const sim::PlatformSimulator &simulator,
                                const sim::Installer &installer)
{
    ZelkUpdateInfo info;
    info.available = true;
    info.downloadUrl = simulator.baseUrl().toString() + installer.path();
    info.fileSize = installer.content.size();
    info.sha256 = QString::fromLatin1(installer.sha256);
    return info;
}

// A download fault in the control's own JSON; the error when it does not read.
inline QString setDownloadFault(sim::PlatformSimulator &simulator, const QByteArray &json)
{
    QString error;
    const std::optional<sim::DownloadFault> fault =
        sim::DownloadFault::fromJson(QJsonDocument::fromJson(json).object(), &error);
    if (fault)
        simulator.updates().setFault(*fault);
    return error;
}

} // namespace velmora::test
