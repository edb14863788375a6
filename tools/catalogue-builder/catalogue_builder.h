// The work of catalogue-builder: a catalogue text from a description and a folder.
#pragma once

#include <string>
#include <string_view>

namespace brisane::catalogue {

struct CatalogueBuildOptions {
  std::string folder;            // where the described files are
  std::string baseUrl;           // their address on the server, followed by the file name
  std::string password;          // non-empty: the protected form
  std::string encoding = "GBK";  // code page of protected texts (the readers' ANSI code page)
};

struct CatalogueBuild {
  bool ok = false;
  std::string text;   // the catalogue (plain form in UTF-8)
  std::string error;  // what went wrong, with the description's line
  int sections = 0;
};

CatalogueBuild BuildCatalogue(std::string_view description, const CatalogueBuildOptions& options);

}  // namespace brisane::catalogue
