#pragma once

#include <QString>

namespace Travine {

// Values supplied with a deployment (service address, portal addresses, credential key),
// read once at start from an INI file with a [deployment] group.
class Deployment
{
public:
    // The file named by TRAVINE_DEPLOYMENT, else travinevpn.ini beside the executable.
    static QString defaultPath();

    // Reads and checks the file; on success the values become current().
    static bool load(const QString &path, QString *error);

    static const Deployment &current();

    QString apiBaseUrl() const { return apiBase; }
    QString portalUrl() const { return portal; }
    QString privacyUrl() const { return privacy; }
    QString credentialKey() const { return key; }

private:
    QString apiBase;
    QString portal;
    QString privacy;
    QString key;
};

} // namespace Travine
