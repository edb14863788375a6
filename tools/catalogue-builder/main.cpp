// catalogue-builder: writes a catalogue for the images and packages in a folder.
//
//   catalogue-builder --dir FOLDER --base-url URL --out FILE
//                     [--password PW [--encoding GBK]] DESCRIPTION
//
// The description is a small UTF-8 text:
//   [image win10]          an image: section os_win10
//   title = Windows 10     any keys of the catalogue format; "file" names the file in FOLDER
//   file = win10.iso
//   [pe 10pe]              a support package: section pe_10pe
//   file = brs10pe.wim
//   [extra b] / [extra c]  the two extra items
//   [options] / [update]   copied as they stand
// For each item with a file, its MD5 digest and a link (URL + file name) are added. With
// --password, section names, keys and values are protected as the program expects; their
// texts are first put in --encoding, the ANSI code page of the machines that read them.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "catalogue_builder.h"

int main(int argc, char** argv) {
  brisane::catalogue::CatalogueBuildOptions options;
  std::string outPath, description;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (a == "--dir")
      options.folder = next();
    else if (a == "--base-url")
      options.baseUrl = next();
    else if (a == "--out")
      outPath = next();
    else if (a == "--password")
      options.password = next();
    else if (a == "--encoding")
      options.encoding = next();
    else if (!a.empty() && a[0] != '-' && description.empty())
      description = a;
    else
      description.clear(), outPath.clear();
  }
  if (options.folder.empty() || options.baseUrl.empty() || outPath.empty() || description.empty()) {
    std::cerr << "usage: catalogue-builder --dir FOLDER --base-url URL --out FILE [--password PW [--encoding GBK]] "
                 "DESCRIPTION\n";
    return 2;
  }
  std::ifstream in(description);
  if (!in) {
    std::cerr << "cannot read " << description << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  const auto built = brisane::catalogue::BuildCatalogue(text.str(), options);
  if (!built.ok) {
    std::cerr << description << ": " << built.error << "\n";
    return 1;
  }
  std::ofstream file(outPath, std::ios::binary);
  file << built.text;
  if (!file.flush()) {
    std::cerr << "cannot write " << outPath << "\n";
    return 1;
  }
  std::cout << "wrote " << outPath << ": " << built.sections << " sections"
            << (options.password.empty() ? "" : " (protected)") << "\n";
  return 0;
}
