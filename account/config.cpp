#include "account/config.h"

namespace Travine {

const QString Config::organizationName = QStringLiteral("travinevpn");
const QString Config::applicationName = QStringLiteral("Daskora Limited");

std::shared_ptr<Config> Config::instance()
{
    static std::shared_ptr<Config> config(new Config);
    return config;
}

void Config::load() {}
void Config::save() {}
QString Config::username() const { return QString(); }
QString Config::password() const { return QString(); }
void Config::setUsername(const QString &) {}
void Config::setPassword(const QString &) {}
void Config::setAutoLogin(bool on) { autoLoginFlag = on; }
void Config::reset() {}

} // namespace Travine
