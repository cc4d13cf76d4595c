/*
 * Keeps the profile's five selected-server members and the same five keys in the main settings
 * store in step. saveSelectedServer sets the members first and then writes each key.
 * loadSelectedServer reads them back. clearSelectedServer goes through saveSelectedServer with
 * zeros and empty texts, so clearing also overwrites the store.
 */
#include "account/userprofile.h"

#include "account/config.h"
#include "common/settingsvalue.h"

#include <QSettings>

namespace Travine {

namespace {
const QString keyIpId = QStringLiteral("ipID");
const QString keyConfig = QStringLiteral("config");
const QString keyType = QStringLiteral("type");
const QString keyIp = QStringLiteral("ip");
const QString keyIpName = QStringLiteral("ipName");
} // namespace

void UserProfile::saveSelectedServer(const int &ipId, const QString &config, const int &type, const QString &ip,
                                     const QString &ipName)
{
    selectedIpId = ipId;
    selectedConfig = config;
    selectedType = type;
    selectedIp = ip;
    selectedIpName = ipName;
    QSettings store(Config::organizationName, Config::applicationName);
    setChangedValue(store, keyIpId, selectedIpId);
    setChangedValue(store, keyConfig, selectedConfig);
    setChangedValue(store, keyType, selectedType);
    setChangedValue(store, keyIp, selectedIp);
    setChangedValue(store, keyIpName, selectedIpName);
}

void UserProfile::loadSelectedServer()
{
    QSettings store(Config::organizationName, Config::applicationName);
    // Each member's current value is passed as the default, so a key missing from the store leaves
    // that member as it was.
    selectedIpId = store.value(keyIpId, selectedIpId).toInt();
    selectedConfig = store.value(keyConfig, selectedConfig).toString();
    selectedType = store.value(keyType, selectedType).toInt();
    selectedIp = store.value(keyIp, selectedIp).toString();
    selectedIpName = store.value(keyIpName, selectedIpName).toString();
}

void UserProfile::clearSelectedServer()
{
    // Texts are cleared to null strings, and both ids and the type are cleared to 0.
    saveSelectedServer(0, QString(), 0, QString(), QString());
}

} // namespace Travine
