#pragma once
// Puts the native end of every platform interface that has one into the registry.

namespace tallowick::platform {
struct Registry;
}

namespace tallowick::host {

// Throws the key-value store's error when the store cannot be opened.
void registerGeneratedPlugins(platform::Registry& registry);

} // namespace tallowick::host
