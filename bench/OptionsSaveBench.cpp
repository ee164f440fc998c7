// OK in the options dialog: about ninety settings keys and the default
// account properties written, the file replaced atomically for each key.
#include <cstdlib>

#include <QApplication>
#include <benchmark/benchmark.h>

#include "TempFolder.h"
#include "config/OptionsForm.h"
#include "records/Global.h"
#include "records/SharedProcs.h"

using records::CreateDataFolders;
using records::SetAppFolder;

using config::TfrmOptions;

static void BM_OptionsSave(benchmark::State& state) {
    testsupport::TempFolder folder;
    setenv("MAILKEEP_PROGRAM_FOLDER", folder.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder.Path() + "config").c_str(), 1);
    SetAppFolder(folder.Path());
    CreateDataFolders();
    TfrmOptions dialog(nullptr, false);
    for (auto _ : state) dialog.SaveOptions();
}
BENCHMARK(BM_OptionsSave)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
