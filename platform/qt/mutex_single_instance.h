#pragma once

#include "platform/single_instance.h"
#include "velmora_platform_export.h"

#include <QAbstractNativeEventFilter>

#include <string>

namespace velmora {

// Windows: the session's named mutex "Local\<id>.single". A later start finds the first
// instance's marked window, shows, restores and raises it itself (it holds the foreground
// right), then tells it, so that the first instance's toolkit catches up with the window's state.
class VELMORA_PLATFORM_EXPORT MutexSingleInstance : public SingleInstance,
                                                    public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    MutexSingleInstance(const QString &applicationId, const QString &windowTitle,
                        QObject *parent = nullptr);
    ~MutexSingleInstance() override;

    bool claim() override;
    bool bringFirstForward() override;
    bool listen(quintptr nativeWindow) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    std::wstring m_applicationId;
    std::wstring m_windowTitle;
    quintptr m_window = 0;
    unsigned m_activationMessage = 0;
};

} // namespace velmora
