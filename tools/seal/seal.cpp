// Build-time sealer: enciphers a payload file the way the program's resource reader
// deciphers it (XTEA, 32 cycles, ECB, zero-padded final block, key = MD5 of the key text).
//
//   brisane_seal pack|zip <input> <output>      key text of the tool or picture payloads
//   brisane_seal --key-text TEXT <input> <output>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resources/payload_keys.h"
#include "resources/xtea.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: brisane_seal pack|zip|--key-text TEXT <input> <output>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string keyText;
  int next = 1;
  if (argc == 4 && std::strcmp(argv[1], "pack") == 0) {
    keyText = BRISANE_PACK_KEY_TEXT;
    next = 2;
  } else if (argc == 4 && std::strcmp(argv[1], "zip") == 0) {
    keyText = BRISANE_ZIP_KEY_TEXT;
    next = 2;
  } else if (argc == 5 && std::strcmp(argv[1], "--key-text") == 0) {
    keyText = argv[2];
    next = 3;
  } else {
    return Usage();
  }
  const char* inputPath = argv[next];
  const char* outputPath = argv[next + 1];
  std::ifstream in(inputPath, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "brisane_seal: cannot read %s\n", inputPath);
    return 1;
  }
  std::vector<std::uint8_t> plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (plain.empty()) {
    std::fprintf(stderr, "brisane_seal: %s is empty\n", inputPath);
    return 1;
  }
  const auto sealed =
      brisane::resources::SealPayload(plain.data(), plain.size(), brisane::resources::XteaKeyFromText(keyText));
  std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(sealed.data()), static_cast<std::streamsize>(sealed.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "brisane_seal: cannot write %s\n", outputPath);
    return 1;
  }
  return 0;
}
