/*
 * Turns one JSON server object into a ServerEntry field by field and answers questions about it by
 * exact string comparison. The tag fields are read under the same ServerTagKey strings that
 * tagValue matches, so a tag looked up by key reports what the JSON held for it.
 */
#include "catalogue/serverentry.h"

#include <QJsonObject>

namespace Travine {

ServerEntry ServerEntry::fromJson(const QJsonObject &object)
{
    ServerEntry entry;
    entry.ipId = object.value(QLatin1String("ip_id")).toInt();
    entry.countryName = object.value(QLatin1String("countryName")).toString();
    // The code arrives as text, and base 10 makes "076" read as 76 rather than as octal; text such
    // as "US" gives 0.
    entry.countryCode = object.value(QLatin1String("countryCode")).toString().toInt(nullptr, 10);
    entry.serverCity = object.value(QLatin1String("server_city")).toString();
    entry.ipName = object.value(QLatin1String("ipName")).toString();
    entry.ip = object.value(QLatin1String("ip")).toString();
    entry.bundleName = object.value(QLatin1String("bundleName")).toString();
    entry.type = object.value(QLatin1String("type")).toInt();
    entry.config = object.value(QLatin1String("config")).toString();
    entry.isFree = object.value(ServerTagKey::free).toInt();
    entry.isFastServer = object.value(ServerTagKey::fastServer).toInt();
    entry.isGaming = object.value(ServerTagKey::gaming).toInt();
    entry.isOnlineStream = object.value(ServerTagKey::onlineStream).toInt();
    return entry;
}

bool ServerEntry::isLocked() const
{
    // Case-sensitive and exact: an ip with surrounding spaces does not count as locked.
    return ip == QLatin1String("8.8.8.8");
}

bool ServerEntry::isFreeBundle() const
{
    // Also exact, so "free bundle" or a trailing space counts as a premium account.
    return bundleName == QLatin1String("Free Bundle");
}

int ServerEntry::tagValue(const QString &tagKey) const
{
    // Chained equality checks on the key text; a key matching none of the four falls through to 0.
    if (tagKey == ServerTagKey::free)
        return isFree;
    if (tagKey == ServerTagKey::fastServer)
        return isFastServer;
    if (tagKey == ServerTagKey::gaming)
        return isGaming;
    if (tagKey == ServerTagKey::onlineStream)
        return isOnlineStream;
    return 0;
}

} // namespace Travine
