/*
 * Redirects per-user configuration for one test by pointing XDG_CONFIG_HOME and HOME into a
 * temporary folder, and pointing the user-scope QSettings paths at its config subfolder. The
 * destructor puts the two environment variables back. writeDeployment writes a deployment INI with
 * the given values, loads it as the current deployment, and aborts the test run if either step
 * fails.
 */
#include "tests/support/testhome.h"

#include "common/deployment.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

namespace Travine::Testing {

TestHome::TestHome()
    : previousConfigHome(qgetenv("XDG_CONFIG_HOME")), previousHome(qgetenv("HOME"))
{
    const QString config = dir.filePath(QStringLiteral("config"));
    QDir().mkpath(config);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("HOME", QFile::encodeName(dir.path()));
    // QSettings caches its search paths; point them at the new home.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
}

TestHome::~TestHome()
{
    qputenv("XDG_CONFIG_HOME", previousConfigHome);
    qputenv("HOME", previousHome);
}

QString TestHome::settingsFile(const QString &organization, const QString &application) const
{
    // Builds a QSettings only to ask for its file name, which follows the paths set in the
    // constructor.
    return QSettings(organization, application).fileName();
}

QString writeDeployment(const QString &folder, const QString &apiBaseUrl, const QString &portalUrl,
                        const QString &privacyUrl, const QString &credentialKey)
{
    const QString path = QDir(folder).filePath(QStringLiteral("deployment.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    // arg fills %1 to %4 in order, and the text is written as UTF-8 in the same key layout the
    // deployment tests use.
    file.write(QStringLiteral("[deployment]\napi_base_url=%1\nportal_url=%2\nprivacy_url=%3\ncredential_key=%4\n")
                   .arg(apiBaseUrl, portalUrl, privacyUrl, credentialKey)
                   .toUtf8());
    file.close();
    QString error;
    if (!Deployment::load(path, &error))
        qFatal("%s", qPrintable(error));
    return path;
}

} // namespace Travine::Testing
