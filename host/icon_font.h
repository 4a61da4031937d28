#pragma once
// The icon font from its TrueType file. The font package also installs the
// same face as WOFF and WOFF2, and fontconfig may offer one of those first:
// a WOFF2 face is decompressed in memory at every start.

namespace tallowick::host {

// Before anything lays out text: makes fontconfig leave out the WOFF copies of
// "Material Icons" when a copy FreeType reads without unpacking remains, so
// the views draw icons from that one. Otherwise leaves fontconfig as it is.
void useIconFontFile();

} // namespace tallowick::host
