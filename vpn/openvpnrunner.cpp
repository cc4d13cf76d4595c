#include "vpn/openvpnrunner.h"
