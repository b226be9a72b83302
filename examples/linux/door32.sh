#!/bin/sh
# A DOOR32.SYS socket door, for BBS packages that hand the caller's socket
# over as an inherited descriptor and name it on line 2 of DOOR32.SYS
# (Synchronet's external programs with socket I/O, Mystic; see README.md
# beside this script for each one's settings). The BBS must be told:
#   - drop file: DOOR32.SYS, written in the node's directory;
#   - the caller's socket handed over (the BBS must not close it on exec);
#   - the command: /srv/bbs/doors/skorpad/door32.sh <node directory>
#     (Synchronet: %n, Mystic: %P).
# SKORPAD.CFG in DOOR_DIR has 4 on line 1; no DOOR_COM1 is needed, the drop
# file names the line. The door's exit code is this script's.
#
# Settings: the environment's, where the BBS passes them, else these.
# The door's directory, with SKORPAD.CFG.
DOOR_DIR=${DOOR_DIR:-/srv/bbs/doors/skorpad}
# The lowest security level let in, a second lock behind the BBS's own
# (the sysops' level: Synchronet 90, Mystic 255); empty: none.
DOOR_MIN_SECURITY=${DOOR_MIN_SECURITY:-}
# The node: auto takes the BBS's node when it is free, else the lowest free
# one, so that no two calls share a node; empty: the drop file's node.
DOOR_NODE=${DOOR_NODE-auto}
# DOS paths in SKORPAD.CFG (line 5, the Zandrell data directory) are found
# under this directory.
DOOR_DRIVE_C=${DOOR_DRIVE_C:-/srv/bbs}
# The door by its full path; empty: skorpad on the PATH, else in
# /usr/local/bin, else /usr/bin.
SKORPAD=${SKORPAD:-$(command -v skorpad || command -v /usr/local/bin/skorpad || echo /usr/bin/skorpad)}

node_dir=${1:?usage: door32.sh <directory of DOOR32.SYS>}
cd "$DOOR_DIR" || exit 1
export DOOR_DRIVE_C DOOR_MIN_SECURITY DOOR_NODE
exec "$SKORPAD" "/P$node_dir"
