#!/bin/sh
# Runs a command in a network namespace of its own that holds only loopback,
# so the real agents under test, the program that starts them and the model
# server they talk to can reach one another and nothing else. X's abstract
# sockets belong to the network namespace, so every such run picks display :0;
# a private /tmp/.X11-unix keeps their socket files from replacing each other
# (made first on a machine where no X server has run yet), and a private
# /var/lib/xkb their keyboard maps, which each server compiles there under its
# display's name and reads back at start: a map another run rewrote meanwhile
# leaves the server without a keyboard, and it exits.
exec unshare --net --mount -- sh -c \
  'ip link set lo up && mkdir -p -m 1777 /tmp/.X11-unix && mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix && mkdir -p /var/lib/xkb && mount -t tmpfs -o mode=755 tmpfs /var/lib/xkb && exec "$@"' sem-rede "$@"
