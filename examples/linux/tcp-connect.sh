#!/bin/sh
# The tcp:HOST:PORT line: for BBS packages that listen for their door on a
# TCP port (one per node) and expect the door to connect to them, instead of
# handing over a descriptor. The door opens the connection itself.
# The BBS must be told: the door's command line (this script with the node
# directory and the port), and the port it listens on for the door, which
# is the PORT here; the drop file (SKORPAD.CFG line 1) names COM1, and
# DOOR_COM1 says where COM1 leads.
#   tcp-connect.sh <node directory> <port>
# (The tcp: line driver is on its way; until it is there, use fd:N, stdio or
# DOOR32.SYS.)
DOOR_DIR=${DOOR_DIR:-/srv/bbs/doors/skorpad}
SKORPAD=${SKORPAD:-/usr/bin/skorpad}
node_dir=${1:?usage: tcp-connect.sh <node directory> <port>}
port=${2:?usage: tcp-connect.sh <node directory> <port>}
cd "$DOOR_DIR" || exit 1
DOOR_COM1=tcp:127.0.0.1:$port exec "$SKORPAD" "/P$node_dir"
