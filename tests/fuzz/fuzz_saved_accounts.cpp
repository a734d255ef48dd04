// The saved-accounts list in the secure store. Read side: whatever text is stored, what is read
// from it is written back and read again unchanged. Write side: any accounts (any texts, also
// odd UTF-16) read back as they were written.
#include "fuzz_check.h"

#include "core/accounts.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace velmora;

namespace {

QString describe(const QList<SavedAccount> &accounts)
{
    QStringList lines;
    for (const SavedAccount &account : accounts) {
        QStringList fields{account.email, account.password, account.name, account.role,
                           account.avatarUrl ? *account.avatarUrl : QStringLiteral("<none>")};
        for (QString &field : fields)
            field = QString::fromLatin1(field.toUtf8().toPercentEncoding());
        lines.append(fields.join(u' '));
    }
    return lines.join(QStringLiteral(" | "));
}

// As the store is given it and gives it back: text.
void checkRoundTrip(const QList<SavedAccount> &accounts)
{
    const QByteArray written = Accounts::serialise(accounts);
    const QJsonDocument document = QJsonDocument::fromJson(written);
    FUZZ_CHECK(document.isArray() && document.array().size() == accounts.size(),
               QString::fromUtf8(written));
    const QList<SavedAccount> again = Accounts::parse(QString::fromUtf8(written));
    FUZZ_CHECK(again == accounts,
               describe(accounts) + QStringLiteral(" became ") + describe(again));
    for (const SavedAccount &account : accounts) {
        const QJsonDocument own = QJsonDocument::fromJson(account.toJsonText());
        FUZZ_CHECK(own.isObject() && SavedAccount::fromJson(own.object()) == account,
                   describe({account}));
    }
}

QString text(FuzzedDataProvider &input)
{
    const std::string bytes = input.ConsumeRandomLengthString(48);
    if (input.ConsumeBool())
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Any UTF-16 code units, lone surrogates included.
    return QString(reinterpret_cast<const QChar *>(bytes.data()),
                   static_cast<qsizetype>(bytes.size() / 2));
}

QList<SavedAccount> accountsFrom(FuzzedDataProvider &input)
{
    QList<SavedAccount> accounts;
    while (input.remaining_bytes() > 0 && accounts.size() < Accounts::kMaximum) {
        SavedAccount account;
        account.email = text(input);
        account.password = text(input);
        account.name = text(input);
        account.role = text(input);
        if (input.ConsumeBool())
            account.avatarUrl = text(input);
        accounts.append(account);
    }
    return accounts;
}

} // namespace

// The first byte picks what the rest is: stored text (odd) or accounts to write (even).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1) {
        checkRoundTrip(Accounts::parse(QString::fromUtf8(fuzz::bytes(data + 1, size - 1))));
        return 0;
    }
    FuzzedDataProvider input(data + 1, size - 1);
    checkRoundTrip(accountsFrom(input));
    return 0;
}
