#pragma once
// Where the program keeps its files. TALLOWICK_HOME moves all of them (tests and
// second "devices" use it); otherwise the XDG base directories apply.

#include <QString>

namespace tallowick::plugins {

// $TALLOWICK_HOME/config, else $XDG_CONFIG_HOME/Tallowick, else ~/.config/Tallowick.
QString configDir();
// $TALLOWICK_HOME/data, else $XDG_DATA_HOME/Tallowick, else ~/.local/share/Tallowick.
QString dataDir();

} // namespace tallowick::plugins
