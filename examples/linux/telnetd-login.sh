#!/bin/bash
# A stdio door behind a telnet server: inetutils telnetd runs this script
# instead of /bin/login for every connection, with the caller's
# pseudo-terminal as standard input and output (telnetd speaks telnet, so the
# door sees plain bytes: DOOR_COM1=stdio).
#
# Tell the telnet server (inetutils-telnetd under inetd, /etc/inetd.conf):
#   telnet stream tcp nowait root /usr/sbin/telnetd telnetd -E /usr/local/sbin/skorpad-login
# where /usr/local/sbin/skorpad-login is a copy of this script (chmod 755)
# with the settings below adjusted. telnetd clears the environment, so the
# settings live here and not in inetd's or the shell's environment.
# For a door of a BBS, the BBS's own node directory replaces the drop file
# made here; this one lets a sysop log in to edit the scores.
#
# telnetd hangs up the session with SIGHUP when the caller goes: the trap
# keeps this script alive to log the door's exit code (the door itself takes
# SIGHUP as a lost carrier, exit code 10, whatever the trap says).
trap '' HUP

# --- Settings ---------------------------------------------------------------
# The door's directory, with SKORPAD.CFG (3, DOOR.SYS, on line 1).
DOOR_DIR=/srv/bbs/doors/skorpad
# The user the door runs as, with its own group (id -g) and its
# supplementary groups; root's login only starts it.
DOOR_USER=bbs
# The callers' character set: cp437 for BBS terminals (SyncTERM, NetRunner,
# PuTTY set to CP437), utf8 for a Linux terminal's telnet or PuTTY in UTF-8.
DOOR_CHARSET=cp437
# A DOOR.SYS naming COM1:, copied for every call.
TEMPLATE=$DOOR_DIR/NODE1/DOOR.SYS
# The node: auto gives every call a free node of its own (the template's
# when it is free); empty: the template's node.
DOOR_NODE=auto
# The directory of the nodes' console sockets (skorpad --nodes); empty:
# /run/skorpad when it exists, else DOOR_DIR.
DOOR_CONSOLE=
# The door by its full path; empty: skorpad on the PATH, else in
# /usr/local/bin, else /usr/bin.
SKORPAD=
# ----------------------------------------------------------------------------

SKORPAD=${SKORPAD:-$(command -v skorpad || command -v /usr/local/bin/skorpad || echo /usr/bin/skorpad)}
node_dir=$(mktemp -d /tmp/skorpad-telnet.XXXXXX) || exit 1
trap 'rm -rf "$node_dir"' EXIT
cp "$TEMPLATE" "$node_dir/DOOR.SYS" || exit 1
chmod -R a+rX "$node_dir"

cd "$DOOR_DIR" || exit 1
run=(env DOOR_COM1=stdio DOOR_CHARSET="$DOOR_CHARSET" DOOR_NODE="$DOOR_NODE"
  ${DOOR_CONSOLE:+DOOR_CONSOLE="$DOOR_CONSOLE"} "$SKORPAD" "/P$node_dir")
if [ "$(id -u)" -eq 0 ]; then
  uid=$(id -u "$DOOR_USER") && gid=$(id -g "$DOOR_USER") || exit 1
  setpriv --reuid="$uid" --regid="$gid" --init-groups -- "${run[@]}"
else
  "${run[@]}"
fi
status=$?
logger -t skorpad-login "door ended with exit code $status" 2>/dev/null || true
exit "$status"
