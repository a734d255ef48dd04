#pragma once

#include "platform/secure_store.h"

#include <chrono>

namespace velmora {

// The OS keychain through QtKeychain: Credential Manager on Windows, the Secret Service
// (gnome-keyring, KWallet) on Linux. Never falls back to a plain-text file.
class KeychainSecureStore final : public SecureStore
{
public:
    explicit KeychainSecureStore(QString service,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(5));

    QCoro::Task<Result> read(QString key) override;
    QCoro::Task<Result> write(QString key, QString value) override;
    QCoro::Task<Result> remove(QString key) override;

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};

} // namespace velmora
