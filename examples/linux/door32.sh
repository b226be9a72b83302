#!/bin/sh
# A DOOR32.SYS socket door. The BBS (Mystic, Synchronet, Enigma 1/2, ...)
# must be told:
#   - door type / drop file: DOOR32.SYS, written in the node's directory;
#   - the caller's socket handed over as an inherited descriptor (it is
#     named on line 2 of DOOR32.SYS; the BBS must not close it on exec);
#   - the command: /srv/bbs/doors/skorpad/door32.sh <node directory>
#     (Mystic: %P, Synchronet: %f's directory, and so on).
# SKORPAD.CFG in DOOR_DIR has 4 on line 1; no DOOR_COM1 is needed, the drop
# file names the line. The door's exit code is this script's.
DOOR_DIR=${DOOR_DIR:-/srv/bbs/doors/skorpad}
SKORPAD=${SKORPAD:-/usr/bin/skorpad}
node_dir=${1:?usage: door32.sh <directory of DOOR32.SYS>}
cd "$DOOR_DIR" || exit 1
# DOS paths in SKORPAD.CFG (line 5, the Zandrell data directory) are found
# under this directory.
export DOOR_DRIVE_C="${DOOR_DRIVE_C:-/srv/bbs}"
exec "$SKORPAD" "/P$node_dir"
