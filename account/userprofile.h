#pragma once

#include <QByteArray>
#include <QString>

namespace Travine {

// Account data of the last interactive login, plus the record of the server selected last.
class UserProfile
{
public:
    QByteArray ipBundle;
    QString accountName;
    QString accountPassword;
    bool loggedIn = false;
    int expireInDays = 0;
    QString validityDate;
    QString expiredAt;
    int userType = 0;
    QString userStatus;
    QString contactEmail;
    int noticeType = 0;
    QString notice;
    double startAfter = 0;
    double endAfter = 0;
    QString lockServersId;
    bool allowReferrenceFeature = false;

    qint32 selectedIpId = 0;
    QString selectedConfig;
    qint32 selectedType = 0;
    QString selectedIp;
    QString selectedIpName;

    // Sets the five selected-server members and writes all five keys to the main store.
    void saveSelectedServer(const int &ipId, const QString &config, const int &type, const QString &ip,
                            const QString &ipName);
    // Reads the five keys back; an absent key leaves its member unchanged.
    void loadSelectedServer();
    void clearSelectedServer();
};

} // namespace Travine
