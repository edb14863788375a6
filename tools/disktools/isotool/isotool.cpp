// isotool: the image-building tool. Makes an ISO 9660/Joliet image of a folder with El Torito
// entries: BIOS (a no-emulation boot file from the folder) and UEFI (the folder's EFI tree).
//
//   isotool <folder> <volume label> <output.iso> [/bios=<path in folder>] [/nobios] [/noefi]
//   /bios defaults to boot/bsect.bin when the folder holds it. Dots show progress.
#include "core/bytes.h"
#include "core/iso9660.h"
#include "core/tool_common.h"

namespace brisane::disktools {

int ToolMain(const std::vector<std::string>& argv) {
  const ToolArgs args = ParseToolArgs(argv);
  if (args.positional.size() != 3) {
    WriteErr("usage: isotool <folder> <volume label> <output.iso> [/bios=<boot file>] [/nobios] [/noefi]\n");
    return kExitUsage;
  }
  IsoOptions options;
  options.volumeLabel = args.positional[1];
  options.efiBoot = !args.Has("noefi");
  std::error_code ec;
  if (args.Has("bios"))
    options.biosBootFile = args.Value("bios");
  else if (!args.Has("nobios") &&
           std::filesystem::is_regular_file(PathFromText(args.positional[0]) / "boot" / "bsect.bin", ec))
    options.biosBootFile = "boot/bsect.bin";
  DotProgress dots;
  std::string error;
  if (!WriteIsoImage(PathFromText(args.positional[0]), options, PathFromText(args.positional[2]), error,
                     [&](std::uint64_t done, std::uint64_t total) { dots.Update(done, total); })) {
    WriteErr("\nisotool: " + error + "\n");
    return kExitFailed;
  }
  dots.Finish();
  return kExitOk;
}

}  // namespace brisane::disktools
