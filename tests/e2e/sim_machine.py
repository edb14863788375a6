#!/usr/bin/env python3
"""Prepares and clears a simulated machine in the private Wine prefix.

  sim_machine.py prepare --machine NAME --run RUN [--catalogue demo|offline|none]
                         [--catalogue-url URL [--ini-password PASSWORD]]
      Copies the machine description tests/e2e/machines/NAME (machine.ini and the folder
      files/, whose subfolders seed the partitions) to C:\\brisane-sim\\RUN in the prefix, makes
      each partition's folder, links the description's drive letters to those folders
      (dosdevices), creates each removable disk's image file with the described partition
      table, gives the machine the boot files a Windows installation has (the boot store of
      its boot partition, Windows\\Boot\\DVD\\...\\boot.sdi), and writes the run's settings
      file: the demo catalogue on loopback (demo), an address where nothing answers (offline),
      or none. --catalogue-url points the program at another catalogue (an operator's)
      instead, and --ini-password sets the password its protected form is read with ([Keys]
      IniPassword). Prints the Windows path of the description (the value for
      BRISANE_SIM_MACHINE).
  sim_machine.py writeback --run RUN
      Writes the folders of each removable disk's partitions into the file systems of its
      image (mtools), so the image is the disk a user would get.
  sim_machine.py clean --run RUN
      Stops the run's demo catalogue, removes the letters it linked and copies its
      screenshots to build/screenshots/. The run folder stays for inspection.

C: is the prefix's own drive: the description's C: partition needs no folder, and the
download folder a run may leave there (C:\\BrisaneDown) is removed by prepare.
"""
import argparse
import configparser
import os
import shutil
import socket
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
MACHINES = os.path.join(HERE, "machines")
MIB = 1024 * 1024


def prefix():
    return os.environ.get("BRISANE_WINEPREFIX") or os.path.join(ROOT, "build", "wine")


def run_folder(run):
    return os.path.join(prefix(), "drive_c", "brisane-sim", run)


def read_description(path):
    ini = configparser.ConfigParser(interpolation=None, strict=False)
    ini.optionxform = str.lower
    with open(path, encoding="utf-8-sig") as f:
        ini.read_file(f)
    disks, parts = {}, []
    for name in ini.sections():
        words = name.split()
        if len(words) == 2 and words[0].lower() == "disk":
            disks[int(words[1])] = ini[name]
        elif len(words) == 2 and words[0].lower() == "partition":
            d, p = words[1].split(".")
            parts.append((int(d), int(p), ini[name]))
    return disks, sorted(parts)


def partition_folder(section):
    letter = section.get("letter", "").strip()
    folder = section.get("folder", "").strip()
    if not folder and letter and letter[0].upper() != "C":
        folder = letter[0].upper()
    return letter, folder


def write_image(path, size_mb, partitions):
    """A sparse image of size_mb with an MBR holding the described primary partitions, the
    FAT ones formatted."""
    with open(path, "wb") as f:
        f.truncate(size_mb * MIB)
        mbr = bytearray(512)
        start = 1
        for slot, (_, _, sec) in enumerate(partitions[:4]):
            size = int(sec.get("sizemb"))
            start = int(sec.get("startmb", start) or start)
            ptype = int(sec.get("type", "0x0C"), 16)
            boot = 0x80 if sec.get("active", "0") in ("1", "yes", "true") else 0
            entry = struct.pack("<B3sB3sII", boot, b"\xfe\xff\xff", ptype, b"\xfe\xff\xff",
                                start * MIB // 512, size * MIB // 512)
            mbr[446 + 16 * slot:446 + 16 * slot + 16] = entry
            start += size
        if partitions:
            mbr[510:512] = b"\x55\xaa"
        f.seek(0)
        f.write(mbr)
    # The FAT partitions get their file systems, as a stick bought or made earlier has them.
    start = 1
    for _, _, sec in partitions[:4]:
        size = int(sec.get("sizemb"))
        start = int(sec.get("startmb", start) or start)
        fs = sec.get("filesystem", "").strip().upper()
        if fs in ("FAT32", "FAT16", "FAT"):
            label = (sec.get("label", "").strip() or "NO NAME")[:11]
            bits = ["-F", "32", "-s", "1"] if fs == "FAT32" and size < 512 else (["-F", "32"] if fs == "FAT32" else [])
            subprocess.run(["mkfs.fat", *bits, "-n", label, "--offset", str(start * MIB // 512), path,
                            str(size * 1024)], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        start += size


def link_letter(letter, target_rel, made):
    dosdevices = os.path.join(prefix(), "dosdevices")
    link = os.path.join(dosdevices, letter.lower())
    if letter.lower() in ("c:", "z:"):
        raise SystemExit(f"sim_machine: letter {letter} cannot be linked")
    if os.path.islink(link) or os.path.exists(link):
        os.remove(link)
    os.symlink(os.path.join("..", "drive_c", "brisane-sim", target_rel), link)
    made.append(letter.lower())


WINDOWS_ENTRY = "{c0000000-0000-0000-0000-000000000007}"
# Files a preparation of the program may leave on the prefix's C: (another run's included).
C_LEFTOVERS = ["Boot", "BrisaneBoot", "brs10pe.wim", "brs8pe.wim", "brisane_reinstall.tag", "BrisaneImage.mark",
               os.path.join("windows", "Boot", "DVD")]


def boot_store(description, loader):
    """A boot store with the installed Windows as its one entry, in the text form the
    boot-configuration stand-in reads."""
    return ("[{bootmgr}]\ntype = bootmgr\ndescription = Windows Boot Manager\n"
            f"default = {WINDOWS_ENTRY}\ndisplayorder = {WINDOWS_ENTRY}\ntimeout = 30\n\n"
            f"[{WINDOWS_ENTRY}]\ntype = osloader\ndescription = {description}\n"
            + (f"path = {loader}\n" if loader else "") + "osdevice = partition=C:\n")


def write_text(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="") as f:
        f.write(text)


def place_boot_files(folder, disks, parts):
    """What Windows keeps for starting: the ramdisk option file in its Boot\\DVD folders and,
    on each fixed disk's boot partition (an EFI system partition, or an active MBR one), the
    boot store. C: is the prefix's own drive, so its files go to drive_c."""
    drive_c = os.path.join(prefix(), "drive_c")
    for name in C_LEFTOVERS:
        path = os.path.join(drive_c, name)
        if os.path.isdir(path):
            shutil.rmtree(path, ignore_errors=True)
        elif os.path.exists(path):
            os.chmod(path, 0o644)
            os.remove(path)
    for firmware in ("PCAT", "EFI"):
        write_text(os.path.join(drive_c, "windows", "Boot", "DVD", firmware, "boot.sdi"), "SDI")
    for number, _, sec in parts:
        disk = disks.get(number)
        if disk is None or disk.get("image", "").strip() or disk.get("bus", "").strip().upper() == "USB":
            continue
        letter, sub = partition_folder(sec)
        root = drive_c if letter[:1].upper() == "C" else (os.path.join(folder, sub) if sub else "")
        if not root:
            continue
        if disk.get("style", "").strip().upper() == "GPT" and sec.get("type", "").strip().upper() == "EFI":
            write_text(os.path.join(root, "EFI", "Microsoft", "Boot", "BCD"),
                       boot_store("Windows 10", "\\Windows\\System32\\winload.efi"))
        elif sec.get("active", "0").strip() in ("1", "yes", "true"):
            write_text(os.path.join(root, "Boot", "BCD"), boot_store("Windows 7", ""))


def closed_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def prepare(args):
    source = os.path.join(MACHINES, args.machine)
    if not os.path.isfile(os.path.join(source, "machine.ini")):
        raise SystemExit(f"sim_machine: no machine named {args.machine} in {MACHINES}")
    if not os.path.isdir(os.path.join(prefix(), "drive_c")):
        raise SystemExit("sim_machine: the Wine prefix does not exist yet (run scripts/wine once)")
    folder = run_folder(args.run)
    clean(args, quiet=True)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copy(os.path.join(source, "machine.ini"), os.path.join(folder, "machine.ini"))
    os.makedirs(os.path.join(folder, "screens"))
    shutil.rmtree(os.path.join(prefix(), "drive_c", "BrisaneDown"), ignore_errors=True)

    disks, parts = read_description(os.path.join(folder, "machine.ini"))
    made = []
    used = {partition_folder(sec)[0][:1].upper() for _, _, sec in parts} - {""}
    for _, _, sec in parts:
        letter, sub = partition_folder(sec)
        if not sub:
            continue
        if not letter:
            # A partition without a letter gets one from the program only for a while: the
            # first letter from C: on that the machine does not use. Its folder waits behind
            # that letter, so that the tools the program starts reach it too.
            letter = next(f"{c}:" for c in "CDEFGHIJKLMNOPQRSTUVWXY" if c not in used)
            used.add(letter[0])
        path = os.path.join(folder, sub)
        seed = os.path.join(source, "files", sub)
        if os.path.isdir(seed):
            shutil.copytree(seed, path)
        else:
            os.makedirs(path, exist_ok=True)
        if letter:
            link_letter(letter, os.path.join(args.run, sub), made)
    with open(os.path.join(folder, "links.txt"), "w") as f:
        f.write("\n".join(made) + "\n")
    place_boot_files(folder, disks, parts)

    # The disk tools' map (docs/usb-tools.md): they reach only the images, and a letter of
    # an image partition names that partition.
    lines = ["# written by sim_machine.py"]
    for number, disk in disks.items():
        image = disk.get("image", "").strip()
        if image:
            write_image(os.path.join(folder, image), int(disk.get("sizemb")),
                        [p for p in parts if p[0] == number])
            removable = disk.get("removable", "0") in ("1", "yes", "true")
            lines.append(f"{number} {'removable' if removable else 'fixed'} {image}")
            for d, p, sec in parts:
                letter = sec.get("letter", "").strip()
                if d == number and letter:
                    lines.append(f"letter {letter} {d} {p}")
    with open(os.path.join(folder, "disk-map.txt"), "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")

    settings = os.path.join(folder, "brisane.ini")
    if args.catalogue_url:
        # Every mirror is this address, so the built-in ones are never asked. UTF-16 with its
        # mark, so that a password in any language reads the same in every code page.
        text = "[Catalogue]\r\n" + "".join(f"Url{i}={args.catalogue_url}\r\n" for i in (1, 2, 3))
        if args.ini_password:
            text += f"[Keys]\r\nIniPassword={args.ini_password}\r\n"
        with open(settings, "wb") as f:
            f.write(b"\xff\xfe" + text.encode("utf-16-le"))
    elif args.catalogue == "demo":
        subprocess.run([os.path.join(ROOT, "tools", "testserver", "demo.sh"), "start",
                        os.path.join(folder, "demo"), folder], check=True, stdout=subprocess.DEVNULL)
    elif args.catalogue in ("offline", "none"):  # never a server outside this machine
        url = f"http://127.0.0.1:{closed_port()}/catalogue.ini"
        with open(settings, "w", newline="") as f:
            f.write(f"[Catalogue]\r\nUrl1={url}\r\nUrl2={url}\r\nUrl3={url}\r\n")
    print(f"C:\\brisane-sim\\{args.run}\\machine.ini")


def partition_offsets(image):
    """(number, first byte) of each used primary entry of the image's MBR."""
    with open(image, "rb") as f:
        mbr = f.read(512)
    out = []
    for slot in range(4):
        boot, ptype, first, count = struct.unpack_from("<B3xB3xII", mbr, 446 + 16 * slot)
        if ptype and count:
            out.append((slot + 1, first * 512))
    return out


def writeback(args):
    folder = run_folder(args.run)
    disks, parts = read_description(os.path.join(folder, "machine.ini"))
    for number, disk in disks.items():
        image = disk.get("image", "").strip()
        if not image:
            continue
        path = os.path.join(folder, image)
        offsets = dict(partition_offsets(path))
        for d, p, sec in parts:
            _, sub = partition_folder(sec)
            source = os.path.join(folder, sub) if sub else ""
            if d != number or p not in offsets or not os.path.isdir(source):
                continue
            names = [n for n in os.listdir(source) if not n.startswith(".")]
            if not names:
                continue
            target = f"{path}@@{offsets[p]}"
            env = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="0")
            subprocess.run(["mcopy", "-s", "-o", "-Q", "-i", target] + [os.path.join(source, n) for n in names]
                           + ["::/"], check=True, env=env)
            print(f"partition {p} of {image}: {len(names)} entries from {sub}")


def clean(args, quiet=False):
    folder = run_folder(args.run)
    if not os.path.isdir(folder):
        if not quiet:
            print(f"sim_machine: no run named {args.run}", file=sys.stderr)
        return
    if os.path.isdir(os.path.join(folder, "demo")):
        subprocess.run([os.path.join(ROOT, "tools", "testserver", "demo.sh"), "stop",
                        os.path.join(folder, "demo"), folder], stdout=subprocess.DEVNULL)
    links = os.path.join(folder, "links.txt")
    if os.path.isfile(links):
        for letter in open(links).read().split():
            link = os.path.join(prefix(), "dosdevices", letter)
            target = os.path.join("..", "drive_c", "brisane-sim", args.run)
            if os.path.islink(link) and os.readlink(link).startswith(target):
                os.remove(link)
        os.remove(links)
    screens = os.path.join(folder, "screens")
    if os.path.isdir(screens):
        out = os.path.join(ROOT, "build", "screenshots")
        os.makedirs(out, exist_ok=True)
        for name in os.listdir(screens):
            if name.endswith(".png"):
                shutil.copy(os.path.join(screens, name), os.path.join(out, name))
                if not quiet:
                    print(f"screenshot: build/screenshots/{name}")


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("prepare")
    p.add_argument("--machine", required=True)
    p.add_argument("--run", required=True)
    p.add_argument("--catalogue", choices=["demo", "offline", "none"], default="none")
    p.add_argument("--catalogue-url", help="the catalogue's address (instead of --catalogue)")
    p.add_argument("--ini-password", help="the password of a protected catalogue ([Keys] IniPassword)")
    c = sub.add_parser("clean")
    c.add_argument("--run", required=True)
    w = sub.add_parser("writeback")
    w.add_argument("--run", required=True)
    args = parser.parse_args()
    if args.command == "prepare":
        prepare(args)
    elif args.command == "writeback":
        writeback(args)
    else:
        clean(args)


if __name__ == "__main__":
    main()
