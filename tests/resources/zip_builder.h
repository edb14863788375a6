// Builds small ZIP archives in memory for the reader's tests (stored or deflated entries).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ziptest {

// One archive entry: data is written as given, or as a raw deflate stream when deflate is set, and
// the name is copied byte for byte into both headers.
struct Item {
  std::string name;  // UTF-8, '/' separators; a trailing '/' makes a directory
  std::string data;
  bool deflate = false;
};

// Writes the low 16 bits little-endian, the byte order of every ZIP field; 0x0800 becomes 00 08,
// and any higher bits of v are dropped.
inline void Put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}
// Low half first, so 0x04034B50 lands as 50 4B 03 04.
inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Negative window bits make zlib emit raw deflate with no zlib header or trailer, the form ZIP
// method 8 stores. The output is sized from deflateBound plus slack so one Z_FINISH call can
// complete, then trimmed to total_out.
inline std::string RawDeflate(const std::string& data) {
  z_stream zs{};
  deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, data.size()) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Offsets of interesting fields, so tests can damage them.
struct Layout {
  // Offset of each item's local header in the returned buffer, in item order.
  std::vector<std::size_t> localHeaders;
  // Offset of each item's central directory entry in the returned buffer; Build records them
  // within dir first and shifts them at the end.
  std::vector<std::size_t> directoryEntries;
  std::size_t endRecord = 0;
};

// Local headers and data go to out while directory entries collect in dir; dir and the end record
// are appended last. The CRC covers the uncompressed data, the compressed size is that of packed,
// and sizes and offsets are cut to 32 bits, name lengths and the entry count to 16.
inline std::vector<std::uint8_t> Build(const std::vector<Item>& items, Layout* layout = nullptr) {
  std::vector<std::uint8_t> out, dir;
  Layout l;
  for (const Item& it : items) {
    const std::string packed = it.deflate ? RawDeflate(it.data) : it.data;
    const std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(it.data.data()), static_cast<uInt>(it.data.size())));
    // Taken before the header is written; the directory entry stores it as the local header
    // offset.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    l.localHeaders.push_back(out.size());
    Put32(out, 0x04034B50);
    Put16(out, 20);
    // General purpose bit 11 marks the name as UTF-8.
    Put16(out, 0x0800);
    Put16(out, it.deflate ? 8 : 0);
    Put16(out, 0x6000);  // 12:00
    Put16(out, 0x5A21);  // 2025-01-01
    Put32(out, crc);
    Put32(out, static_cast<std::uint32_t>(packed.size()));
    Put32(out, static_cast<std::uint32_t>(it.data.size()));
    Put16(out, static_cast<unsigned>(it.name.size()));
    Put16(out, 0);
    out.insert(out.end(), it.name.begin(), it.name.end());
    out.insert(out.end(), packed.begin(), packed.end());

    l.directoryEntries.push_back(dir.size());
    Put32(dir, 0x02014B50);
    Put16(dir, 20);
    Put16(dir, 20);
    Put16(dir, 0x0800);
    Put16(dir, it.deflate ? 8 : 0);
    Put16(dir, 0x6000);
    Put16(dir, 0x5A21);
    Put32(dir, crc);
    Put32(dir, static_cast<std::uint32_t>(packed.size()));
    Put32(dir, static_cast<std::uint32_t>(it.data.size()));
    Put16(dir, static_cast<unsigned>(it.name.size()));
    Put16(dir, 0);
    Put16(dir, 0);
    Put16(dir, 0);
    Put16(dir, 0);
    // External attributes: 0x10 for a name ending in '/', 0x20 otherwise; an empty name counts as
    // a file.
    Put32(dir, !it.name.empty() && it.name.back() == '/' ? 0x10 : 0x20);
    Put32(dir, offset);
    dir.insert(dir.end(), it.name.begin(), it.name.end());
  }
  const std::uint32_t dirOffset = static_cast<std::uint32_t>(out.size());
  // Entries were recorded relative to dir, which lands after all local data; with 1000 bytes of
  // local data, entry 0 moves from 0 to 1000.
  for (auto& d : l.directoryEntries) d += dirOffset;
  out.insert(out.end(), dir.begin(), dir.end());
  l.endRecord = out.size();
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<unsigned>(items.size()));
  Put16(out, static_cast<unsigned>(items.size()));
  Put32(out, static_cast<std::uint32_t>(dir.size()));
  Put32(out, dirOffset);
  Put16(out, 0);
  if (layout) *layout = l;
  return out;
}

}  // namespace ziptest
