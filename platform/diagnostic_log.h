#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

// The program's log as support reads it: where it is kept and what it said last.
class DiagnosticLog
{
public:
    virtual ~DiagnosticLog() = default;
    virtual QString folder() const = 0;
    // At most `count` of the last lines written, oldest first, across a rotation.
    virtual QStringList recentLines(int count) const = 0;
};

} // namespace velmora
