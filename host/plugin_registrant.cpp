#include "host/plugin_registrant.h"

#include <array>
#include <string_view>

namespace quorvel::host {

namespace {

struct Plugin {
    std::string_view name;
    void (*registerWith)(engine::PluginRegistrar& registrar);
};

// The Qt engine gives the application every platform facility it uses (library
// loading, callbacks queued to the UI loop, windows) itself, so none is listed.
constexpr std::array<Plugin, 0> kPlugins{};

}  // namespace

void registerPlugins(engine::Engine& engine) {
    for (const Plugin& plugin : kPlugins) {
        engine::PluginRegistrar registrar = engine.registrarForPlugin(plugin.name);
        plugin.registerWith(registrar);
    }
}

}  // namespace quorvel::host
