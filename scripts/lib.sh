# Shared pieces of scripts/test and scripts/run. Sourced, not run.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Debian packages the build, the tests and the demo need.
BRISANE_PACKAGES=(cmake ninja-build g++ googletest python3 python3-cryptography
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev zlib1g-dev
  wine wine64 xvfb xauth x11-utils xdotool imagemagick
  7zip librsvg2-bin fonts-wqy-microhei curl
  clang-format nasm syslinux-common qemu-system-x86 ovmf mtools dosfstools fdisk xorriso)

ensure_packages() {
  local missing=() p
  for p in "${BRISANE_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "== installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

configure_and_build() {
  local jobs
  jobs=$(nproc)
  if [ ! -f "$root/build/native/build.ninja" ]; then
    cmake -S "$root" -B "$root/build/native" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRISANE_SANITIZE=ON >/dev/null
  fi
  if [ ! -f "$root/build/win64/build.ninja" ]; then
    cmake -S "$root" -B "$root/build/win64" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
  fi
  if [ ! -f "$root/build/win32/build.ninja" ] && [[ "${1:-all}" =~ ^(win32|all)$ ]]; then
    cmake -S "$root" -B "$root/build/win32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake" >/dev/null
  fi
  # An optional second argument names the one target to build (scripts/run: demo).
  local target=()
  [ -z "${2:-}" ] || target=(--target "$2")
  case "${1:-all}" in
    native) cmake --build "$root/build/native" -j "$jobs" "${target[@]}" ;;
    win64) cmake --build "$root/build/win64" -j "$jobs" "${target[@]}" ;;
    win32)
      [ ${#target[@]} -gt 0 ] || target=(--target "${BRISANE_WIN32_TARGETS[@]}")
      cmake --build "$root/build/win32" -j "$jobs" "${target[@]}" ;;
    *)
      local win32=("${BRISANE_WIN32_TARGETS[@]}")
      if wine32_usable; then win32+=("${BRISANE_WIN32_TEST_TARGETS[@]}"); fi
      cmake --build "$root/build/native" -j "$jobs" && cmake --build "$root/build/win64" -j "$jobs" &&
        cmake --build "$root/build/win32" -j "$jobs" --target "${win32[@]}" ;;
  esac
}

# The 32-bit build: the program always; the simulated machine and the tests scripts/test runs
# with it (BRISANE_WIN32_TESTS, a few, to keep the run short) where 32-bit Wine can run.
BRISANE_WIN32_TARGETS=(brisane)
BRISANE_WIN32_TEST_TARGETS=(brisane-sim app_system_tools_test e2e_home_uefi-laptop e2e_reboot_uefi)
BRISANE_WIN32_TESTS='^(app_system_tools_test|e2e_home_uefi-laptop|e2e_reboot_uefi)$'

# Wine runs 32-bit Windows programs through its 32-bit loader (Debian's wine32:i386), which
# needs a kernel that runs 32-bit Linux programs. It is not installed here on purpose: where
# the kernel cannot run it, its presence breaks every Wine run (the wine command picks it).
wine32_usable() {
  [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1
}

# Starts Xvfb on a free display and exports DISPLAY; sets xvfb_pid.
start_xvfb() {
  local n=${BRISANE_XVFB_DISPLAY:-91}
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  local i
  for i in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && return 0
    sleep 0.1
  done
  echo "Xvfb did not start" >&2
  return 1
}

export_wine_env() {
  export WINEPREFIX=${BRISANE_WINEPREFIX:-$root/build/wine}
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
  # The 64-bit loader for the 64-bit prefix, as scripts/wine takes it.
  if [ -z "${WINE:-}" ] && [ -x /usr/lib/wine/wine64 ]; then export WINE=/usr/lib/wine/wine64; fi
}
