// The personal address book's contact editor, opened on one of the demo user's people: the
// window built from its interface definition, the contact shown in the form and the group
// menu, and the first frame drawn; then closed again (goal: 100 ms or less to open).

#include "BenchSession.h"
#include "app/pab/PabContactEditorController.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "platform/kit/Window.h"

#include <benchmark/benchmark.h>

namespace {

void PabEditorOpen(benchmark::State& state) {
    auto& screen = bench_session::startFresh(std::filesystem::temp_directory_path() /
                                             "lumiq-bench-pab-editor");
    AppController* controller = bench_session::launchAndSignIn(screen, "fiona", "foxglove");
    const auto phone = StartupService::instance().phoneService();
    const auto found =
        phone ? phone->getContactManager()->lookup("", "sip:jonas@sip.lumiq.example", "")
              : std::vector<std::shared_ptr<OVEntity>>();
    if (!controller || found.empty()) {
        state.SkipWithError("the demo user's address book did not open");
        bench_session::releaseControllers();
        return;
    }
    auto& loop = platform::RunLoop::main();
    for (auto _ : state) {
        auto* editor = PabContactEditorController::showEditor(found.front());
        if (!editor) {
            state.SkipWithError("the editor did not open");
            break;
        }
        editor->window().display();
        state.PauseTiming();
        editor->cancelClick();
        loop.runUntilIdle();
        state.ResumeTiming();
    }
    PabContactEditorController::cleanup();
    bench_session::releaseControllers();
}
BENCHMARK(PabEditorOpen)->Unit(benchmark::kMillisecond);

} // namespace
