/*
 * Holds the fixed table of text encodings and a lookup by exact display name. encodingNamed walks
 * the same static list that encodingDic returns, so the pointers it hands out stay valid for the
 * rest of the process.
 */
#include "app/SharedFields.h"

// Numbers alone do not pick out one entry: "Auto" and "Unicode(UTF-16)" both carry 10, so only the
// name tells them apart. The Greek, Cyrillic and Turkish Mac entries keep macTable false and name
// an ICU converter rather than a table.
const std::vector<TextEncoding>& SharedFields::encodingDic() {
  // Names are stored in item records: they stay spelled exactly as here.
  static const std::vector<TextEncoding> list = {
      {"Auto", 10, "", false},
      {"Unicode(UTF-16)", 10, "UTF-16", false},
      {"Unicode(UTF-32)", 0x8C000100, "UTF-32", false},
      {"Unicode(UTF-16BE)", 0x90000100, "UTF-16BE", false},
      {"Unicode(UTF-16LE)", 0x94000100, "UTF-16LE", false},
      {"Unicode(UTF-32BE)", 0x98000100, "UTF-32BE", false},
      {"Unicode(UTF-32LE)", 0x9C000100, "UTF-32LE", false},
      {"Janpanese(Mac OS)", 1, "MacJapanese", true},
      {"Janpanese(Windows,DOS)", 1056, "windows-932", false},
      {"Tranditional Chinese(Mac OS)", 2, "MacChineseTrad", true},
      {"Tranditional Chinese(Windows,DOS)", 1059, "windows-950", false},
      {"Korea(Mac OS)", 3, "MacKorean", true},
      {"Korea(Windows,DOS)", 1058, "windows-949", false},
      {"Arabic(Mac OS)", 4, "MacArabic", true},
      {"Arabic(DOS)", 1049, "ibm-864", false},
      {"Arabic(Windows)", 1286, "windows-1256", false},
      {"Hebrew(Mac OS)", 5, "MacHebrew", true},
      {"Hebrew(DOS)", 1047, "ibm-862", false},
      {"Hebrew(Windows)", 1285, "windows-1255", false},
      {"Greek(Mac OS)", 6, "macos-6_2-10.4", false},
      {"Greek(Dos)", 1029, "ibm-737", false},
      {"Greek(Dos Greek 1)", 1041, "ibm-851", false},
      {"Greek(Dos Greek 2)", 1052, "ibm-869", false},
      {"Cyrillic(Mac OS)", 7, "macos-7_3-10.2", false},
      {"Cyrillic(Dos)", 1043, "ibm-855", false},
      {"Russian(Dos)", 1051, "ibm-866", false},
      {"Cyrillic(Windows)", 1282, "windows-1251", false},
      {"Thai(Mac OS)", 21, "MacThai", true},
      {"Thai(Windows,DOS)", 1053, "windows-874", false},
      {"Simplified Chinese(Mac OS)", 25, "MacChineseSimp", true},
      {"Simplified Chinese(Windows,DOS)", 1057, "windows-936", false},
      {"Simplified Chinese(HZ GB 2312)", 2565, "HZ", false},
      {"Turkish(Mac OS)", 35, "macos-35-10.2", false},
  };
  return list;
}

const TextEncoding* SharedFields::encodingNamed(std::string_view name) {
  // Linear scan with exact, case-sensitive comparison. "Janpanese(Windows,DOS)" returns the entry
  // whose converter is "windows-932", while "japanese(windows,dos)" matches nothing. Every name in
  // the list is distinct, so the first match is the only one.
  for (const TextEncoding& e : encodingDic())
    if (e.name == name) return &e;
  // Null for an unknown or empty name, since no entry's name is empty. Callers must check before
  // dereferencing.
  return nullptr;
}
