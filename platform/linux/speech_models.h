#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {

class KnownFolders;

// The three files PocketSphinx decodes one language with.
struct SpeechModel
{
    QString acoustic; // folder
    QString language; // n-gram model, binary or text
    QString dictionary;
};

// Where the dictation models of the languages this program knows are found. A locale is only
// ever a key into a fixed table: no text from outside becomes part of a path.
class SpeechModels
{
public:
    // Searched in order; each holds `<folder>/<folder>/`, `<folder>/<folder>.lm.bin` (or `.lm`)
    // and `<folder>/cmudict-<folder>.dict`, as Debian installs its English model.
    explicit SpeechModels(QStringList roots);

    // The user's own models first, then the system's.
    static QStringList defaultRoots(const KnownFolders &folders);

    // The table's spelling of `locale`, or none when the table does not know it.
    static std::optional<QString> knownLocale(const QString &locale);

    // The model of a locale of the table whose three files all exist.
    std::optional<SpeechModel> find(const QString &locale) const;
    // The known locales with a whole model in one of the roots.
    QStringList installed() const;

private:
    QStringList m_roots;
};

} // namespace velmora
