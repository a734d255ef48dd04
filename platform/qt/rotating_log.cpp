/*
 * Appends lines to a log file and shifts full files to higher numbers, dropping the oldest.
 * Nothing is written until open() has succeeded. The mutex is not recursive, so openFile() and
 * rotate() take no lock themselves and rely on their callers holding it.
 */
#include "rotating_log.h"

#include <QDir>
#include <QMutexLocker>

namespace velmora {

namespace {

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QByteArrayList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArrayList lines = file.readAll().split('\n');
    // A closing newline leaves an empty last piece that is no line: "a\nb\n" splits into "a", "b"
    // and "".
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

RotatingLog::RotatingLog(QString folder, qint64 maxBytes, int kept)
    : m_folder(std::move(folder))
    , m_maxBytes(std::max<qint64>(maxBytes, 1))
    , m_kept(std::max(kept, 1))
{}

RotatingLog::~RotatingLog()
{
    QMutexLocker lock(&m_mutex);
    m_descriptor = -1;
    m_file.close();
}

QString RotatingLog::filePath(int generation) const
{
    return QDir(m_folder).filePath(generation == 0
                                       ? QStringLiteral("velmora.log")
                                       : QStringLiteral("velmora.%1.log").arg(generation));
}

bool RotatingLog::open()
{
    QMutexLocker lock(&m_mutex);
    if (!QDir().mkpath(m_folder))
        return false;
    QFile::setPermissions(m_folder, ownerOnly | QFileDevice::ExeOwner);
    return openFile();
}

bool RotatingLog::openFile()
{
    m_file.setFileName(filePath());
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    m_file.setPermissions(ownerOnly);
    // The file may hold lines of an earlier run, which count towards the limit.
    m_size = m_file.size();
    m_descriptor = m_file.handle();
    return true;
}

void RotatingLog::rotate()
{
    // Withdrawn before the close, because the system may give the same number to another file
    // afterwards.
    m_descriptor = -1;
    m_file.close();
    QFile::remove(filePath(m_kept - 1));
    // Runs from the oldest down, since QFile::rename does not overwrite. With 4 kept,
    // velmora.3.log is removed, then 2 becomes 3, 1 becomes 2 and velmora.log becomes 1.
    for (int generation = m_kept - 2; generation >= 0; --generation)
        QFile::rename(filePath(generation), filePath(generation + 1));
    openFile();
}

void RotatingLog::append(const QByteArray &line)
{
    QMutexLocker lock(&m_mutex);
    if (!m_file.isOpen())
        return;
    const QByteArray whole = line + '\n';
    // An empty file takes a line of whatever length, as rotating would not make it fit.
    if (m_size > 0 && m_size + whole.size() > m_maxBytes) {
        rotate();
        if (!m_file.isOpen())
            return;
    }
    const qint64 written = m_file.write(whole);
    if (written > 0)
        m_size += written;
}

QStringList RotatingLog::recentLines(int count) const
{
    QMutexLocker lock(&m_mutex);
    QByteArrayList lines;
    for (int generation = 0; generation < m_kept && lines.size() < count; ++generation)
        lines = linesOf(filePath(generation)) + lines;
    QStringList recent;
    // Whole files were read, so there may be too many lines: with 10 lines and a count of 3, this
    // starts at index 7.
    for (qsizetype index = std::max<qsizetype>(0, lines.size() - count); index < lines.size();
         ++index)
        recent.append(QString::fromUtf8(lines.at(index)));
    return recent;
}

} // namespace velmora
