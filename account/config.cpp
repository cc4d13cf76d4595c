/*
 * Loads, holds and saves the login state that survives a restart in a per-user QSettings store,
 * through one shared instance. In memory the credentials are only ever held scrambled. The setters
 * scramble with the deployment's credential key, and the getters unscramble on each call, so load
 * and save copy the stored texts unchanged. save passes every field to setChangedValue and then
 * narrows the file's permissions. reset clears everything except the credentials and saves.
 */
#include "account/config.h"

#include "account/credentialscrambler.h"
#include "common/deployment.h"
#include "common/platform.h"
#include "common/settingsvalue.h"

#include <QDebug>
#include <QSettings>
#include <QStringList>

namespace Travine {

namespace {
// These are the key names as they appear in the store. The scrambled username is stored under
// ServerHash and the scrambled password under ConnectionHash.
const QString keyServerHash = QStringLiteral("ServerHash");
const QString keyConnectionHash = QStringLiteral("ConnectionHash");
const QString keyActiveServer = QStringLiteral("ActiveServer");
const QString keyNotify = QStringLiteral("Notify");
const QString keyAutoLogin = QStringLiteral("AutoLogin");
const QString keyFavourites = QStringLiteral("Favourites");

// It is asked of the current deployment on each scramble or unscramble rather than cached.
QString credentialKey()
{
    return Deployment::current().credentialKey();
}

// The stores hold the remembered credentials: owner-only. Later rewrites of the file keep
// its permissions.
void writePrivately(QSettings &store)
{
    // sync comes first so that the file is on disk before its permissions are restricted.
    store.sync();
    Platform::restrictToOwner(store.fileName());
}

// Each id is followed by a colon, so {3, 17} gives "3:17:" and an empty list gives an empty text.
QString favouritesText(const QList<int> &ids)
{
    QString text;
    for (const int id : ids)
        text += QString::number(id) + QLatin1Char(':');
    return text;
}

// This inverts favouritesText. "3:17:" splits into "3" and "17" because empty pieces are skipped,
// giving {3, 17}. A piece that is not a number becomes 0.
QList<int> parseFavourites(const QString &text)
{
    QList<int> ids;
    for (const QString &piece : text.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        ids.append(piece.toInt());
    return ids;
}
} // namespace

const QString Config::organizationName = QStringLiteral("travinevpn");
const QString Config::applicationName = QStringLiteral("Daskora Limited");

std::shared_ptr<Config> Config::instance()
{
    // The object is created on the first call, and every caller shares it. The private constructor
    // keeps anyone else from making another.
    static std::shared_ptr<Config> config(new Config);
    return config;
}

// Absent keys give empty credentials, server 0 and both flags off. The credential texts stay
// scrambled as read.
void Config::load()
{
    QSettings store(organizationName, applicationName);
    storedUsername = store.value(keyServerHash, QString()).toString();
    storedPassword = store.value(keyConnectionHash, QString()).toString();
    activeServerId = store.value(keyActiveServer, 0).toInt();
    notify = store.value(keyNotify, false).toBool();
    autoLoginFlag = store.value(keyAutoLogin, false).toBool();
}

void Config::save()
{
    QSettings store(organizationName, applicationName);
    setChangedValue(store, keyServerHash, storedUsername);
    setChangedValue(store, keyConnectionHash, storedPassword);
    setChangedValue(store, keyActiveServer, activeServerId);
    setChangedValue(store, keyNotify, notify);
    setChangedValue(store, keyAutoLogin, autoLoginFlag);
    writePrivately(store);
}

QString Config::username() const
{
    // An empty stored text means no credential was set, and it gives an empty result without
    // unscrambling.
    return storedUsername.isEmpty() ? QString() : unscrambleCredential(storedUsername, credentialKey());
}

QString Config::password() const
{
    return storedPassword.isEmpty() ? QString() : unscrambleCredential(storedPassword, credentialKey());
}

void Config::setUsername(const QString &text)
{
    // The value is only held until save, and nothing reaches the store here.
    storedUsername = scrambleCredential(text, credentialKey());
}

void Config::setPassword(const QString &text)
{
    storedPassword = scrambleCredential(text, credentialKey());
}

void Config::setAutoLogin(bool on)
{
    autoLoginFlag = on;
    // Favourites are kept per account, in a group named by the scrambled username, in the store
    // that the default QSettings constructor opens.
    QSettings store;
    store.beginGroup(storedUsername);
    // Turning auto-login on reads the account's favourites into memory. Turning it off writes them
    // back and narrows the file's permissions.
    if (on) {
        favourites = parseFavourites(store.value(keyFavourites, QString()).toString());
        store.endGroup();
        return;
    }
    setChangedValue(store, keyFavourites, favouritesText(favourites));
    store.endGroup();
    writePrivately(store);
}

void Config::reset()
{
    activeServerId = 0;
    favourites.clear();
    notify = false;
    autoLoginFlag = false;
    qDebug() << "is_loging:::reset:::" << (autoLoginFlag ? "true" : "false");
    // The credentials are untouched, so save writes them back as they were, alongside the cleared
    // fields.
    save();
}

} // namespace Travine
