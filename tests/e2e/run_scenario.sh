#!/usr/bin/env bash
# Runs one end-to-end scenario on a simulated machine (a ctest entry, see brisane_e2e):
#
#   run_scenario.sh <machine> <catalogue: demo|offline|none> <run name> <scenario.exe> [arguments...]
#
# Prepares the machine in the private Wine prefix, runs the scenario program there with
# BRISANE_SIM_MACHINE naming the description (the scenario starts brisane-sim.exe itself
# through the driver), then clears the machine and keeps its screenshots.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
machine=$1 catalogue=$2 run=$3 exe=$4
shift 4
"$root/scripts/wine" >/dev/null || exit 1  # the prefix exists
description=$(python3 "$here/sim_machine.py" prepare --machine "$machine" --run "$run" --catalogue "$catalogue") || exit 1
BRISANE_SIM_MACHINE="$description" "$root/scripts/wine" "$exe" "$@"
rc=$?
python3 "$here/sim_machine.py" clean --run "$run"
exit $rc
