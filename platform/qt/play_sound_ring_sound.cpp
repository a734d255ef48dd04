#include "play_sound_ring_sound.h"

#include <QDir>
#include <QFileInfo>

namespace velmora {

bool PlaySoundRingSound::play(const QString &path)
{
    // As on the other systems: a file that is not there plays nothing and answers false.
    if (!QFileInfo(path).isFile()) {
        m_sound.stop();
        return false;
    }
    return m_sound.play(QDir::toNativeSeparators(path).toStdWString());
}

} // namespace velmora
