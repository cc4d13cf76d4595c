#pragma once

#include "catalogue/serverentry.h"

#include <QByteArray>
#include <QVector>

namespace Travine {

// The stored server list ("IPBundle" of the main settings store), parsed once per use.
class ServerList
{
public:
    static const QString settingsKey; // "IPBundle"

    // Parses the JSON text of the array; anything but an array gives an empty list,
    // an element that is no object an entry of empty fields.
    static ServerList fromJson(const QByteArray &json);

    const QVector<ServerEntry> &entries() const { return list; }
    bool isEmpty() const { return list.isEmpty(); }

    // The first entry of type 1 whose "ipName" equals name exactly, or nullptr.
    const ServerEntry *findListed(const QString &ipName) const;

private:
    QVector<ServerEntry> list;
};

} // namespace Travine
