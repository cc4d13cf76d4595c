#include "vpn/openconnectconnection.h"

namespace Travine {

int OpenConnectConnection::connectOpenConnect() { return 0; }
void OpenConnectConnection::disconnectOpenConnect() {}
void OpenConnectConnection::waitForWorker() {}

} // namespace Travine
