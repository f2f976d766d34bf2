#!/bin/sh
# Runs a command in a network namespace of its own that holds only loopback,
# so the real agents under test, the program that starts them and the model
# server they talk to can reach one another and nothing else.
exec unshare --net -- sh -c 'ip link set lo up && exec "$@"' sem-rede "$@"
