#pragma once

#include <QString>
#include <QTemporaryDir>

namespace Travine::Testing {

// A fresh settings home for one test: XDG_CONFIG_HOME and HOME point into a
// temporary folder that disappears with the object.
class TestHome
{
public:
    TestHome();
    ~TestHome();

    QString path() const { return dir.path(); }
    // The INI file behind QSettings(organization, application) in this home.
    QString settingsFile(const QString &organization, const QString &application) const;

private:
    QTemporaryDir dir;
    QByteArray previousConfigHome;
    QByteArray previousHome;
};

// Writes a deployment file into folder, makes it current and returns its path.
QString writeDeployment(const QString &folder, const QString &apiBaseUrl,
                        const QString &portalUrl = QStringLiteral("https://portal.example.test"),
                        const QString &privacyUrl = QStringLiteral("https://privacy.example.test"),
                        const QString &credentialKey = QStringLiteral("Tr4v1"));

} // namespace Travine::Testing
