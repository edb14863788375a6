// The work of catalogue-builder: a catalogue text from a description and a folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brisane::catalogue {

struct CatalogueBuildOptions {
  std::string folder;            // where the described files are
  std::string baseUrl;           // their address on the server, followed by the file name
  std::string password;          // non-empty: the protected form
  std::string encoding = "GBK";  // code page of protected texts (the readers' ANSI code page)
};

struct CatalogueBuild {
  bool ok = false;                    // no error: `text` is the catalogue
  std::string text;                   // the catalogue (plain form in UTF-8)
  std::string error;                  // every error, one a line, each with the description's line
  std::vector<std::string> warnings;  // what the program would do that was probably not meant
  int sections = 0;
};

CatalogueBuild BuildCatalogue(std::string_view description, const CatalogueBuildOptions& options);

// The description format, as `catalogue-builder --help` prints it.
const char* CatalogueBuilderHelp();

}  // namespace brisane::catalogue
