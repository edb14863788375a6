/*
 * Supplies the help text that catalogue-builder prints for --help. One function returns a single
 * static text covering the command line, the description format, the keys each kind of entry
 * takes, and the checks that BuildCatalogue applies before it writes a catalogue.
 */
#include "catalogue_builder.h"

namespace brisane::catalogue {

// The returned pointer refers to a string literal, so it stays valid for the whole run and must
// not be freed. main writes it to standard output unchanged when --help or -h appears anywhere
// among the arguments.
const char* CatalogueBuilderHelp() {
  // The raw literal needs no escaping for quotes or backslashes, and it runs until the closing )"
  // pair, so the text must never contain that pair itself. The key names, tab names and the 5 MiB
  // limit are written out here as plain text. If KnownKeys, the category names or
  // kFetchMinimumFileSize change in the builder, this text does not follow by itself and has to be
  // edited to match. The text ends with a newline because the last line break sits before the
  // delimiter.
  return R"(catalogue-builder: writes the catalogue Brisane reads, from a short description and the
folder of files it offers. Each file's MD5 digest and download addresses are added for you.

usage: catalogue-builder --dir FOLDER --base-url URL --out FILE
                         [--password PASSWORD [--encoding CODEPAGE]] DESCRIPTION
  --dir FOLDER        the files the description names (their digests are computed here)
  --base-url URL      where FOLDER is served; an item's address is URL followed by its file
  --out FILE          the catalogue to write (nothing is written when an error was found)
  --password PW       write the protected form, readable only with this password: the
                      program's INI password ([Keys] IniPassword in brisane.ini)
  --encoding CP       code page of the protected texts: the ANSI code page of the users'
                      Windows (GBK, i.e. 936, for Simplified Chinese; the default)
  --help              this text

DESCRIPTION is UTF-8 text: entries in square brackets, "key = value" lines below them;
lines starting with # or ; are comments.

[image NAME]          an OS image (catalogue section os_NAME), listed in catalogue order
  title = TEXT        required: the row's first line (an image without it is not listed)
  file = NAME         required: the file in FOLDER, and the name it is saved under
  cats = zhuangji,guanfang,chunjing,mini
                      required: the tabs that list it ("装机推荐", "官方原版", "纯净系统",
                      "精简系统"); separate several with , ; | or space
  kind = x64          machines that start with UEFI from a GPT disk list only kind = x64
  family = win10      the row's icon: win7, win8, win10, win11 (same icon) or winxp; others "?"
  desc = TEXT         the row's description box
  info1 = TEXT        second line, first column      info2 = TEXT   second column
  fmt = iso           shown as "格式：iso" (default: the file's extension)
  check = 2           0: a file already on disk is taken as it is; 1: digest, or one recorded
                      by an earlier download; 2: digest must match (default 2)
  md5 = HEX           accepted digests (default: the file's own MD5)
  addresses = A | main | B
                      the download addresses tried in order: "main" is URL + file, and
                      {base} in an address stands for URL (default: main)
  withextra = 0       do not download the [extra b] item with this image
  option1 = 1         passed to the installer environment (default 1)
  option2 = 5, extramode = 0, extra1, extra2: carried as read

[pe 7pe] [pe 8pe] [pe 10pe]
                      the installer environments Win7PE, Win8PE, Win10PE (sections pe_7pe,
                      pe_8pe, pe_10pe). The program saves them as brs7pe.wim, brs8pe.wim and
                      brs10pe.wim. Without one, its environment button stays disabled.
  file, md5, check, addresses   as for images (file required)
  title, desc, info1, info2     texts shown while it downloads (title default "安装环境 pe_10pe")

[extra b]             a file downloaded with every image unless withextra = 0
[extra c]             a file downloaded when "同时下载常用装机软件" is ticked
  file, md5, check, addresses, desc, info1, info2

[options]
  tabs = zgpm,1111    tab order (z g p m = the four tabs) and which are shown (1) (default)
  hide_single_tab = 1 hide the tab row when only one tab is shown
  usb_tabs, usb_hide_single_tab, usb_hide_tab   the same for the USB page
  retry = 20          seconds without data before an address counts as failed (default 20)
  link_a, link_b, show_link_a = 1, show_link_b = 1   the main window's two web links

[update]
  latest, min, force, url, notice   newer version, oldest usable version, versions that must
                                    update (|1.0.0|...|), the update page, a notice line

Every image and environment must be at least 5 MiB: the program deletes a smaller one as
damaged (an extra may be smaller). Mistakes (unknown keys or entries, missing required keys,
a name used twice, an image or environment under 5 MiB) are reported with their line; errors
stop the catalogue from being written, warnings do not. See docs/catalogue.md.
)";
}

}  // namespace brisane::catalogue
