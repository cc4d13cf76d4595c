#pragma once

#include "common/logger.h"

namespace Travine {

// The connection code reports through the log hub with the codes every producer uses.
inline void log(const QString &text)
{
    Logger::instance().logMessage(text, 1, 4);
}

} // namespace Travine
