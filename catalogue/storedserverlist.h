#pragma once

#include "catalogue/serverlist.h"

#include <QVariant>

namespace Travine {

// The server list of the main settings store as last read. Each read looks at the stored
// value again, but parses it only when it differs from the value parsed last time.
class StoredServerList
{
public:
    const ServerList &read();
    const ServerList &list() const { return parsed; }

private:
    QVariant parsedValue;
    ServerList parsed;
};

} // namespace Travine
