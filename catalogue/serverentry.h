#pragma once

#include <QString>

class QJsonObject;

namespace Travine {

// Keys of the four tags a server can carry.
namespace ServerTagKey {
inline const QString free = QStringLiteral("is_free");
inline const QString fastServer = QStringLiteral("is_fast_server");
inline const QString gaming = QStringLiteral("is_gaming");
inline const QString onlineStream = QStringLiteral("is_online_stream");
} // namespace ServerTagKey

// One server of the login answer's "ip_bundle" array. Text fields that are absent or
// not JSON strings read as empty, integer fields that are absent or not whole numbers as 0.
struct ServerEntry
{
    int ipId = 0;
    QString countryName;
    int countryCode = 0; // "countryCode" text parsed as base 10; 0 when it does not parse
    QString serverCity;
    QString ipName;
    QString ip;
    QString bundleName;
    int type = 0;
    QString config;
    int isFree = 0;
    int isFastServer = 0;
    int isGaming = 0;
    int isOnlineStream = 0;

    static ServerEntry fromJson(const QJsonObject &object);

    // A locked server's plan does not open it: its ip is exactly "8.8.8.8".
    bool isLocked() const;
    // Exactly "Free Bundle"; any other bundle name is a premium account.
    bool isFreeBundle() const;
    // The value of a tag key (0 for a key that is no tag); non-zero means tagged.
    int tagValue(const QString &tagKey) const;
};

} // namespace Travine
