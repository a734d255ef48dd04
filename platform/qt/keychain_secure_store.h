#pragma once

#include "platform/secure_store.h"

#include <chrono>
#include <memory>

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

    // Operations started and not yet ended, so a test can let them end before it exits.
    int inFlight() const { return *m_inFlight; }

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
    // Shared with each operation: one may outlive the store.
    std::shared_ptr<int> m_inFlight = std::make_shared<int>(0);
};

} // namespace velmora
