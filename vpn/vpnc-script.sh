#!/bin/sh
# Routing script run by libopenconnect: configures the tunnel device through the
# system's vpnc-script and keeps everything it prints in vpnc.log in the temporary
# folder, where the client collects and deletes it.
log="${TMPDIR:-/tmp}/vpnc.log"
script="@TRAVINE_SYSTEM_VPNC_SCRIPT@"

# Never write through a link or into another user's file in a shared folder.
if [ -L "$log" ] || { [ -e "$log" ] && [ ! -O "$log" ]; }; then
    exec "$script" "$@" >/dev/null 2>&1
fi
exec "$script" "$@" >>"$log" 2>&1
