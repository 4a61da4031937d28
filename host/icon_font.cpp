#include "icon_font.h"

#include <fontconfig/fontconfig.h>

namespace tallowick::host {

namespace {

constexpr char kLeaveOutWoff[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <selectfont>
    <rejectfont>
      <glob>*/MaterialIcons-Regular.woff</glob>
      <glob>*/MaterialIcons-Regular.woff2</glob>
    </rejectfont>
  </selectfont>
</fontconfig>
)";

bool knowsFamily(FcConfig* config, const char* family) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* fonts = FcFontList(config, pattern, objects);
    const bool known = fonts && fonts->nfont > 0;
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return known;
}

} // namespace

void useIconFontFile() {
    // The user's configuration with one rule more; its font list comes from the caches,
    // as the default one's would.
    FcConfig* config = FcInitLoadConfig();
    if (!config)
        return;
    const bool ready =
        FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kLeaveOutWoff), FcFalse) &&
        FcConfigBuildFonts(config) && knowsFamily(config, "Material Icons");
    // Made current, fontconfig holds a reference of its own; ours ends here either way.
    if (ready)
        FcConfigSetCurrent(config);
    FcConfigDestroy(config);
}

} // namespace tallowick::host
