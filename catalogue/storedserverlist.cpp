/*
 * Caches the parsed server list against the raw value read from the settings store.
 */
#include "catalogue/storedserverlist.h"

#include "account/config.h"

#include <QSettings>

namespace Travine {

const ServerList &StoredServerList::read()
{
    const QSettings store(Config::organizationName, Config::applicationName);
    const QVariant value = store.value(ServerList::settingsKey, QString());
    // parsedValue starts invalid, so the first read always parses. Comparing the type first counts
    // a value of another type as changed.
    if (value.userType() != parsedValue.userType() || value != parsedValue) {
        parsed = ServerList::fromJson(value.toString().toUtf8());
        parsedValue = value;
    }
    return parsed;
}

} // namespace Travine
