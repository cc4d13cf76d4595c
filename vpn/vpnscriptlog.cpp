#include "vpn/openconnectconnection.h"
