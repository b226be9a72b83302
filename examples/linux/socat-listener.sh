#!/bin/sh
# A listener for testing, no BBS needed: every connection to PORT starts one
# door on a copy of the sample BBS (examples/ beside this folder).
#   sh socat-listener.sh [PORT] [stdio|fd|telnet]
# then connect with a raw client:  socat -,raw,echo=0 TCP:127.0.0.1:2323
# or, with the telnet mode, with:  telnet 127.0.0.1 2323
# stdio: the socket is standard input and output (DOOR_COM1=stdio);
# fd: socat hands it over as descriptor 3 (DOOR_COM1=fd:3), as a BBS would;
# telnet: standard input and output speaking telnet (DOOR_COM1=stdio:telnet).
# DOOR_CHARSET=utf8 in the environment serves a UTF-8 terminal (see
# README.md). Every call takes a free node of its own (DOOR_NODE=auto), its
# console socket in /run/skorpad, else in the copy: skorpad --nodes there
# lists them. The doors' reports go to this terminal, their log to
# SKORPAD.LOG of the copy. Ctrl-C stops the listener.
port=${1:-2323}
mode=${2:-stdio}
here=$(cd "$(dirname "$0")" && pwd)
# The door: SKORPAD (its full path), else skorpad on the PATH, in /usr/local/bin or
# /usr/bin, else the source tree's build/skorpad.
SKORPAD=${SKORPAD:-$(command -v skorpad || command -v /usr/local/bin/skorpad || command -v /usr/bin/skorpad ||
  echo "$here/../../build/skorpad")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cp -R "$here/../." "$work/" && rm -rf "$work/linux"
cd "$work" || exit 1
case $mode in
  stdio)  exec_opts="" line=stdio ;;
  fd)     exec_opts=",fdin=3,fdout=3" line=fd:3 ;;
  telnet) exec_opts="" line=stdio:telnet ;;
  *) echo "mode: stdio, fd or telnet" >&2; exit 2 ;;
esac
echo "listening on port $port ($line), work folder $work"
# Standard input from /dev/null: the doors run headless, none takes this
# terminal for its local console.
DOOR_NODE=${DOOR_NODE-auto} DOOR_COM1=$line socat "TCP-LISTEN:$port,reuseaddr,fork" "EXEC:$SKORPAD /PNODE1$exec_opts" </dev/null
