// The module's entry for now: it proves that the host can load the module, hand it
// the engine and let it make a window. The application's root replaces it.

#include <iostream>
#include <memory>

#include "engine/qt/engine_context.h"

namespace quorvel {

namespace {

// The toolbar's window going away ends the process, as it will for the real one.
class ExitWhenDestroyed final : public engine::WindowDelegate {
  public:
    explicit ExitWhenDestroyed(engine::EngineContext& context) : _context(context) {}
    void onWindowDestroyed() override { _context.requestExit(0); }

  private:
    engine::EngineContext& _context;
};

std::unique_ptr<engine::WindowController> toolbarWindow;

}  // namespace

}  // namespace quorvel

extern "C" void quorvel_app_main(quorvel::engine::EngineContext* context) {
    using namespace quorvel;
    std::cout << "[Main] Application module started with " << context->arguments.size()
              << " argument(s)" << std::endl;
    toolbarWindow =
        context->windows->createWindow({.width = 32, .height = 32, .title = "Quorvel Toolbar"},
                                       std::make_unique<ExitWhenDestroyed>(*context));
    std::cout << "[Main] Created window \"" << toolbarWindow->title() << "\" with handle 0x"
              << std::hex << toolbarWindow->nativeHandle() << std::dec << std::endl;
    context->onShutdown = [] { toolbarWindow.reset(); };
}
