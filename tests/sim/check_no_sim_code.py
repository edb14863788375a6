#!/usr/bin/env python3
"""Proves that the program holds none of the simulated machine: texts that only the simulated
bindings carry (the control window's class, the description's variable, the simulated disks'
interface paths, the boot-store stand-in's variable) are absent from brisane.exe. They must be
present in brisane-sim.exe, or the check would prove nothing.

  check_no_sim_code.py brisane.exe brisane-sim.exe
"""
import sys

MARKERS = ["BrisaneSimControl", "BRISANE_SIM_MACHINE", "\\\\?\\simdisk#", "BCDSIM_SYSTEM_STORE"]


def found(data, text):
    return text.encode("ascii") in data or text.encode("utf-16-le") in data


def main():
    program, simulated = (open(path, "rb").read() for path in sys.argv[1:3])
    failed = False
    for marker in MARKERS:
        if not found(simulated, marker):
            print(f"brisane-sim.exe lacks {marker!r}: the check cannot see the simulated bindings")
            failed = True
        if found(program, marker):
            print(f"brisane.exe contains {marker!r}: simulated bindings reached the program")
            failed = True
    if not failed:
        print(f"none of {len(MARKERS)} simulated-machine texts in brisane.exe")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
