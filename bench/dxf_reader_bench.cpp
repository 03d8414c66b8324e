// Reading speed of the DXF reader on a drawing of 100 000 entities written by ezdxf.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dxf/dxf_reader.h"

namespace {

// Times the parsing of one generated drawing twice, from disk and from a string already in memory,
// so the gap between the two results shows what file access costs. Both benchmarks first make sure
// the drawing exists, outside the timed loop, and skip with an error if it can't be made. The file
// stays in place afterwards, so later runs reuse it.
const char* const kBigDxf = "/tmp/umbrant_bench_100k.dxf";

// Writes the drawing with bench/make_big_dxf.py (Debian's python3 with ezdxf) unless it is there.
bool EnsureBigDxf() {
    // An existing file is taken as it is: after a change to the script, delete it or the old
    // drawing is still measured.
    if (std::filesystem::exists(kBigDxf)) return true;
    // The script is found through the source path fixed at compile time, so the source tree must
    // still be there at run time.
    const auto script = std::filesystem::path(__FILE__).parent_path() / "make_big_dxf.py";
    const std::string command = "/usr/bin/python3 '" + script.string() + "' " + kBigDxf;
    return std::system(command.c_str()) == 0 && std::filesystem::exists(kBigDxf);
}

void BM_ReadDxfFile100k(benchmark::State& state) {
    if (!EnsureBigDxf()) {
        state.SkipWithError("could not write the drawing (needs /usr/bin/python3 with ezdxf)");
        return;
    }
    // Declared outside the loop, so constructing and destroying the drawing is not timed.
    umbrant::DxfDrawing drawing;
    for (auto _ : state) {
        const umbrant::DxfReadResult read = umbrant::ReadDxfFile(kBigDxf, drawing, nullptr);
        benchmark::DoNotOptimize(read.status);
        if (!read.Complete()) state.SkipWithError(read.ErrorText().c_str());
    }
    const auto& e = drawing.entities;
    state.counters["entities"] =
        static_cast<double>(e.lines.size() + e.lwps.size() + e.texts.size() + e.arcs.size());
    // Total bytes over all iterations, from which the library reports throughput.
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) *
                            static_cast<long long>(std::filesystem::file_size(kBigDxf)));
}
BENCHMARK(BM_ReadDxfFile100k)->Unit(benchmark::kMillisecond);

// The same without the file system: parsing and decoding alone.
void BM_ReadDxfBuffer100k(benchmark::State& state) {
    if (!EnsureBigDxf()) {
        state.SkipWithError("could not write the drawing (needs /usr/bin/python3 with ezdxf)");
        return;
    }
    // Binary mode keeps line endings unconverted, so the text has the file's exact bytes.
    std::ifstream in(kBigDxf, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    umbrant::DxfDrawing drawing;
    for (auto _ : state) benchmark::DoNotOptimize(umbrant::ReadDxfBuffer(text, drawing, nullptr).status);
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * static_cast<long long>(text.size()));
}
BENCHMARK(BM_ReadDxfBuffer100k)->Unit(benchmark::kMillisecond);

}  // namespace
