#include "registry_autostart.h"

#include <QDir>

namespace velmora {

void RegistryAutostart::configure(const QString &name, const QString &executablePath,
                                  const QStringList &arguments)
{
    std::vector<std::wstring> words;
    for (const QString &argument : arguments)
        words.push_back(argument.toStdWString());
    // Qt hands out paths with forward slashes; the Run value holds the path as Windows writes it.
    m_entry.configure(name.toStdWString(), QDir::toNativeSeparators(executablePath).toStdWString(),
                      std::move(words));
}

} // namespace velmora
