#!/usr/bin/env bash
# ctest fixture for tests that need the loopback test server.
#   fixture.sh start <dir> [testserver options]   starts it; writes <dir>/testserver.port and <dir>/testserver.pid
#   fixture.sh stop <dir>    stops the server started there
# The port file lies beside the Windows test programs, so scripts/wine carries it onto C:.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
dir=$2
case "$1" in
  start)
    rm -f "$dir/testserver.port"
    nohup python3 "$here/testserver.py" --port 0 --port-file "$dir/testserver.port" "${@:3}" \
      >"$dir/testserver.log" 2>&1 </dev/null &
    echo $! >"$dir/testserver.pid"
    for _ in $(seq 1 600); do  # making the TLS certificates may take seconds on a busy machine
      [ -s "$dir/testserver.port" ] && exit 0
      sleep 0.1
    done
    echo "test server did not start" >&2
    exit 1 ;;
  stop)
    [ -f "$dir/testserver.pid" ] && kill "$(cat "$dir/testserver.pid")" 2>/dev/null || true
    rm -f "$dir/testserver.pid" "$dir/testserver.port" ;;
esac
