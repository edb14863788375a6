// catalogue-builder: writes a catalogue for the images and packages in a folder, from a
// short description (the format: catalogue-builder --help, or docs/catalogue.md).
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "catalogue_builder.h"

// Reads the arguments, loads the description, builds the catalogue and writes it only when there
// is no error. It exits with 0 on success, 2 for a usage problem, and 1 for a read, build or write
// failure.
int main(int argc, char** argv) {
  brisane::catalogue::CatalogueBuildOptions options;
  std::string outPath, description;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << brisane::catalogue::CatalogueBuilderHelp();
      return 0;
    }
    // A value-taking flag given last gets an empty value, which the required-argument check then
    // reports as usage.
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
                 "DESCRIPTION\n"
                 "(catalogue-builder --help describes the description format)\n";
    return 2;
  }
  std::ifstream in(description);
  if (!in) {
    std::cerr << "cannot read " << description << "\n";
    return 1;
  }
  std::stringstream text;
  // Reads the whole description file into memory; BuildCatalogue takes it as one text.
  text << in.rdbuf();
  const auto built = brisane::catalogue::BuildCatalogue(text.str(), options);
  for (const std::string& warning : built.warnings) std::cerr << description << ": warning: " << warning << "\n";
  if (!built.ok) {
    std::istringstream errors(built.error);
    for (std::string line; std::getline(errors, line);) std::cerr << description << ": error: " << line << "\n";
    std::cerr << outPath << " not written\n";
    return 1;
  }
  // Binary mode writes the catalogue byte for byte, keeping its CRLF line ends and protected bytes
  // unchanged.
  std::ofstream file(outPath, std::ios::binary);
  file << built.text;
  // Checking the flush catches write failures before "wrote" is printed.
  if (!file.flush()) {
    std::cerr << "cannot write " << outPath << "\n";
    return 1;
  }
  std::cout << "wrote " << outPath << ": " << built.sections << " sections"
            << (options.password.empty() ? "" : " (protected)") << "\n";
  return 0;
}
