/*
 * Loads and checks the deployment INI file and keeps the accepted values in one function-local
 * static that current() hands out. load reads the four keys of the [deployment] group and rejects
 * the file at the first missing key, at an api_base_url that is neither https nor loopback http,
 * or at a credential key that is not five ASCII characters. Only after all of that does it replace
 * the current values. Until a load succeeds, current() returns empty strings, and a failed load
 * leaves earlier values in place.
 */
#include "common/deployment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>
#include <QUrl>

namespace Travine {

namespace {

Deployment &currentValues()
{
    static Deployment values;
    return values;
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// Credentials travel in request bodies: only https, or plain http to this machine.
QString checkApiBaseUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    // StrictMode rejects malformed text, and a URL with no host, such as "https:", is refused too.
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("api_base_url is not a valid address: %1").arg(text);
    if (url.scheme() == QLatin1String("https"))
        return QString();
    if (url.scheme() == QLatin1String("http") && isLoopbackHost(url.host()))
        return QString();
    return QStringLiteral("api_base_url must use https (plain http is accepted only for a loopback host): %1")
        .arg(text);
}

} // namespace

QString Deployment::defaultPath()
{
    // An empty variable counts as unset.
    const QString fromEnvironment = qEnvironmentVariable("TRAVINE_DEPLOYMENT");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("travinevpn.ini"));
}

bool Deployment::load(const QString &path, QString *error)
{
    // Every failure message names the file; error may be null, and the result is false either way.
    auto fail = [&](const QString &text) {
        if (error)
            *error = QStringLiteral("Deployment settings %1: %2").arg(path, text);
        return false;
    };
    if (!QFileInfo(path).isReadable())
        return fail(QStringLiteral("file is missing or unreadable"));

    QSettings file(path, QSettings::IniFormat);
    // QSettings reports a syntax problem through status() rather than by failing in the
    // constructor.
    if (file.status() != QSettings::NoError)
        return fail(QStringLiteral("file cannot be parsed"));
    file.beginGroup(QStringLiteral("deployment"));
    Deployment values;
    values.apiBase = file.value(QStringLiteral("api_base_url")).toString();
    values.portal = file.value(QStringLiteral("portal_url")).toString();
    values.privacy = file.value(QStringLiteral("privacy_url")).toString();
    values.key = file.value(QStringLiteral("credential_key")).toString();
    file.endGroup();

    // The keys are checked in this order, so only the first missing key is reported.
    const std::pair<const char *, QString> required[] = {{"api_base_url", values.apiBase},
                                                         {"portal_url", values.portal},
                                                         {"privacy_url", values.privacy},
                                                         {"credential_key", values.key}};
    for (const auto &entry : required) {
        if (entry.second.isEmpty())
            return fail(QStringLiteral("[deployment] %1 is missing").arg(QLatin1String(entry.first)));
    }
    const QString urlProblem = checkApiBaseUrl(values.apiBase);
    if (!urlProblem.isEmpty())
        return fail(urlProblem);
    // size() counts UTF-16 code units. "abc12" passes, "abcdé" fails on its last character and
    // "abcd" on its length.
    bool ascii = values.key.size() == 5;
    for (const QChar c : values.key)
        ascii = ascii && c.unicode() < 128;
    if (!ascii)
        return fail(QStringLiteral("credential_key must be exactly five ASCII characters"));

    // This is reached only after every check passes, so current() never holds a partly checked
    // set.
    currentValues() = values;
    return true;
}

const Deployment &Deployment::current()
{
    return currentValues();
}

} // namespace Travine
