/*
 * Parses the stored JSON array into entries, one per element and in order, and looks up a listed
 * server by its name with a linear scan.
 */
#include "catalogue/serverlist.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Travine {

const QString ServerList::settingsKey = QStringLiteral("IPBundle");

ServerList ServerList::fromJson(const QByteArray &json)
{
    const QJsonArray array = QJsonDocument::fromJson(json).array();
    ServerList servers;
    servers.list.reserve(array.size());
    for (const QJsonValue &element : array)
        servers.list.append(ServerEntry::fromJson(element.toObject()));
    return servers;
}

const ServerEntry *ServerList::findListed(const QString &ipName) const
{
    // The returned pointer points into list and stays valid only while this ServerList is alive
    // and unchanged.
    for (const ServerEntry &entry : list) {
        if (entry.type == 1 && entry.ipName == ipName)
            return &entry;
    }
    return nullptr;
}

} // namespace Travine
