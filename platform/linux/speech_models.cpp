/*
 * Finds speech models on disk for a fixed table of locales. A locale is matched against the table
 * first, and the matching row gives the folder name from which the paths under each root are
 * built. The file system is asked anew on each call and nothing is cached, so a model added while
 * the program runs is found by the next call.
 */
#include "speech_models.h"

#include "platform/known_folders.h"

#include <QDir>
#include <QFileInfo>

#include <iterator>

namespace velmora {

namespace {

struct Language
{
    const char *locale;
    const char *folder;
};

// English comes with the system's package; the others are what a user may add.
constexpr Language languages[] = {
    {"en_US", "en-us"}, {"en_GB", "en-gb"}, {"ro_RO", "ro-ro"}, {"fr_FR", "fr-fr"},
    {"de_DE", "de-de"}, {"es_ES", "es-es"}, {"it_IT", "it-it"}, {"hu_HU", "hu-hu"},
};

// The match is exact and case-sensitive: "en_US" is found, "en-US" is not. The pointer refers to
// the static table, so nobody has to free it.
const Language *lookUp(const QString &locale)
{
    for (const Language &language : languages) {
        if (locale == QLatin1String(language.locale))
            return &language;
    }
    return nullptr;
}

bool isFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

} // namespace

SpeechModels::SpeechModels(QStringList roots)
    : m_roots(std::move(roots))
{}

QStringList SpeechModels::defaultRoots(const KnownFolders &folders)
{
    return {QDir(folders.applicationSupport()).filePath(QStringLiteral("speech")),
            QStringLiteral("/usr/share/pocketsphinx/model")};
}

std::optional<QString> SpeechModels::knownLocale(const QString &locale)
{
    const Language *language = lookUp(locale);
    if (!language)
        return std::nullopt;
    return QString::fromLatin1(language->locale);
}

QStringList SpeechModels::installed() const
{
    QStringList locales;
    for (const Language &language : languages) {
        const QString locale = QString::fromLatin1(language.locale);
        if (find(locale))
            locales.append(locale);
    }
    return locales;
}

std::optional<SpeechModel> SpeechModels::find(const QString &locale) const
{
    const Language *language = lookUp(locale);
    if (!language)
        return std::nullopt;
    const QString folder = QString::fromLatin1(language->folder);
    for (const QString &root : m_roots) {
        // For en_US the folder name comes twice: under the root `/usr/share/pocketsphinx/model`
        // the acoustic folder is `/usr/share/pocketsphinx/model/en-us/en-us`.
        const QDir base(QDir(root).filePath(folder));
        SpeechModel model;
        model.acoustic = base.filePath(folder);
        model.dictionary = base.filePath(QStringLiteral("cmudict-%1.dict").arg(folder));
        model.language = base.filePath(folder + QStringLiteral(".lm.bin"));
        if (!isFile(model.language))
            model.language = base.filePath(folder + QStringLiteral(".lm"));
        // A root with only part of a model is passed over whole, so files of two roots are never
        // mixed.
        if (QFileInfo(model.acoustic).isDir() && isFile(model.language) && isFile(model.dictionary))
            return model;
    }
    return std::nullopt;
}

} // namespace velmora
