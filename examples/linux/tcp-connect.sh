#!/bin/sh
# The tcp:HOST:PORT line, for BBS packages that listen for their door on a
# TCP port and expect the door to connect to them, instead of handing over
# a descriptor (ENiGMA½'s abracadabra module with io: socket; README.md
# beside this script has its recipe). The door opens the connection itself.
# The BBS must be told:
#   - drop file: DOOR.SYS (SKORPAD.CFG line 1: 3), which names COM1:, or
#     DOOR32.SYS (4), whose handle -1 DOOR_COM1 stands in for;
#   - the command: this script with the drop file's directory and the port
#     the BBS listens on for this call (ENiGMA½: {dropFileDir} {srvPort}):
#       tcp-connect.sh <node directory> <port>
# DOOR_COM1 here says where COM1 leads: to that port.
#
# Settings: the environment's, else these. (ENiGMA½'s env replaces the
# whole environment and expands nothing, so set them here for it.)
# The door's directory, with SKORPAD.CFG.
DOOR_DIR=${DOOR_DIR:-/srv/bbs/doors/skorpad}
# The callers' character set: cp437, or utf8 where the BBS passes UTF-8
# through (ENiGMA½: encoding: utf8 in the door's config).
DOOR_CHARSET=${DOOR_CHARSET:-cp437}
# Where the BBS listens: its host; the port comes with each call.
DOOR_HOST=${DOOR_HOST:-127.0.0.1}
# The lowest security level let in, a second lock behind the BBS's own
# (ENiGMA½ gives its sysops 100); empty: none.
DOOR_MIN_SECURITY=${DOOR_MIN_SECURITY:-}
# The node: auto takes the BBS's node when it is free, else the lowest free
# one, so that no two calls share a node; empty: the drop file's node.
DOOR_NODE=${DOOR_NODE-auto}
# DOS paths in SKORPAD.CFG (line 5) are found under this directory.
DOOR_DRIVE_C=${DOOR_DRIVE_C:-/srv/bbs}
# The door by its full path; empty: skorpad on the PATH, else in
# /usr/local/bin, else /usr/bin.
SKORPAD=${SKORPAD:-$(command -v skorpad || command -v /usr/local/bin/skorpad || echo /usr/bin/skorpad)}

node_dir=${1:?usage: tcp-connect.sh <node directory> <port>}
port=${2:?usage: tcp-connect.sh <node directory> <port>}
cd "$DOOR_DIR" || exit 1
export DOOR_CHARSET DOOR_DRIVE_C DOOR_MIN_SECURITY DOOR_NODE
DOOR_COM1=tcp:$DOOR_HOST:$port exec "$SKORPAD" "/P$node_dir"
