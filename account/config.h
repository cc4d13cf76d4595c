#pragma once

#include <QList>
#include <QString>

#include <memory>

namespace Travine {

// Keeper of what survives a restart about the login: the remembered credentials
// (scrambled), the active server, the remembered-login flag, notify and favourites.
class Config
{
public:
    // The main per-user settings store.
    static const QString organizationName; // "travinevpn"
    static const QString applicationName;  // "Daskora Limited"

    static std::shared_ptr<Config> instance();

    void load();
    void save();

    QString username() const;
    QString password() const;
    void setUsername(const QString &text);
    void setPassword(const QString &text);

    int activeServer() const { return activeServerId; }
    void setActiveServer(int id) { activeServerId = id; }

    bool autoLogin() const { return autoLoginFlag; }
    void setAutoLogin(bool on);

    void reset();

private:
    Config() = default;

    QString storedUsername;
    QString storedPassword;
    int activeServerId = 0;
    QList<int> favourites;
    bool notify = false;
    bool autoLoginFlag = false;
};

} // namespace Travine
