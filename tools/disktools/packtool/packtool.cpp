// packtool: the packing tool (the package format is described in core/package.h).
//
//   packtool /pack <folder> <output> [/root=<folder inside the package>]
//   packtool /unpack <package> <folder>
//   packtool /list <package>
#include "core/bytes.h"
#include "core/package.h"
#include "core/tool_common.h"

namespace brisane::disktools {
namespace {

int Fail(const std::string& text, int code = kExitFailed) {
  WriteErr("packtool: " + text + "\n");
  return code;
}

const char kUsage[] =
    "usage: packtool /pack <folder> <output> [/root=<folder inside>]\n"
    "       packtool /unpack <package> <folder>\n"
    "       packtool /list <package>\n";

}  // namespace

int ToolMain(const std::vector<std::string>& argv) {
  const ToolArgs args = ParseToolArgs(argv);
  std::string error;
  const auto& p = args.positional;
  if (args.Has("pack") && p.size() == 2) {
    if (!PackFolder(PathFromText(p[0]), args.Value("root"), PathFromText(p[1]), error)) return Fail(error);
    return kExitOk;
  }
  if (args.Has("unpack") && p.size() == 2) {
    DotProgress dots;
    if (!UnpackToFolder(PathFromText(p[0]), PathFromText(p[1]), error,
                        [&](std::uint64_t done, std::uint64_t total) { dots.Update(done, total); }))
      return Fail(error);
    dots.Finish();
    return kExitOk;
  }
  if (args.Has("list") && p.size() == 1) {
    PackageReader reader;
    if (!reader.Open(PathFromText(p[0]), error)) return Fail(error);
    std::string out;
    for (const auto& e : reader.Entries())
      out += e.folder ? e.path + "/\n" : e.path + " " + std::to_string(e.size) + "\n";
    WriteOut(out);
    return kExitOk;
  }
  return Fail(kUsage, kExitUsage);
}

}  // namespace brisane::disktools
