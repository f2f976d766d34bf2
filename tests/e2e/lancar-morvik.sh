#!/bin/sh
# What WebKitWebDriver starts as the browser: the real executable, with its
# pid, exit code and standard error kept where the test can read them.
"$MORVIK_EXE" "$@" 2>>"$MORVIK_E2E_PASTA/morvik.stderr" &
echo $! >"$MORVIK_E2E_PASTA/morvik.pid"
wait $!
echo $? >"$MORVIK_E2E_PASTA/morvik.saida"
