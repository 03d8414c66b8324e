// Loading speed of the built-in drawing on files of many block definitions, each inserted once,
// beside the same load with its block lookups made by a scan of the block list.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cad/memory/memory_document.h"
#include "cad/memory/memory_tables.h"
#include "dxf/dxf_reader.h"
#include "dxf/text_encoding.h"

namespace {

using umbrant::MemoryBlock;
using umbrant::MemoryDocument;

// Writes (unless it is there) a drawing of `count` block definitions "Block_<i>", each of three
// lines and a circle on two layers, and one INSERT of each in model space that spells the name in
// capitals, as drawings from other programs often do.
std::string BlocksDxf(int count) {
    const auto path =
        std::filesystem::temp_directory_path() / ("umbrant_bench_blocks_" + std::to_string(count) + ".dxf");
    if (std::filesystem::exists(path)) return path.string();
    std::ofstream out(path.string() + ".part", std::ios::binary);
    out << "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n"
           "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n"
           "0\nLAYER\n2\nWALL\n70\n0\n62\n5\n6\nCONTINUOUS\n"
           "0\nLAYER\n2\nROOF\n70\n0\n62\n3\n6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n"
           "0\nSECTION\n2\nBLOCKS\n";
    for (int i = 0; i < count; ++i) {
        out << "0\nBLOCK\n8\n0\n2\nBlock_" << i << "\n70\n0\n10\n0\n20\n0\n30\n0\n";
        const char* lines[] = {"0\n20\n0\n11\n1000\n21\n0\n", "1000\n20\n0\n11\n1000\n21\n1000\n",
                               "1000\n20\n1000\n11\n0\n21\n0\n"};
        for (const char* line : lines) out << "0\nLINE\n8\nWALL\n10\n" << line << "39\n3000\n";
        out << "0\nCIRCLE\n8\nROOF\n10\n500\n20\n500\n30\n0\n40\n" << 100 + i % 50 << "\n";
        out << "0\nENDBLK\n8\n0\n";
    }
    out << "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < count; ++i) {
        out << "0\nINSERT\n8\n0\n2\nBLOCK_" << i << "\n10\n"
            << (i % 200) * 2000 << "\n20\n"
            << (i / 200) * 2000 << "\n30\n0\n";
    }
    out << "0\nENDSEC\n0\nEOF\n";
    out.close();
    std::filesystem::rename(path.string() + ".part", path);
    return path.string();
}

// The block lookup as loading made it before the drawing kept its blocks by name: every block's
// name and the one asked for in capitals, compared one block after the other.
std::shared_ptr<MemoryBlock> ScanForBlock(const MemoryDocument& document, const std::string& name) {
    for (const auto& block : document.Blocks()) {
        if (umbrant::UpperAscii(block->Name()) == umbrant::UpperAscii(name)) return block;
    }
    return nullptr;
}

// The block names loading looks up, in its order: each definition (is it there already?), each
// entity of a definition (which block takes it?) and each insertion (which block does it show?).
std::vector<std::string> LookedUpNames(const std::string& path) {
    umbrant::DxfDrawing drawing;
    umbrant::ReadDxfFile(path, drawing, nullptr);
    std::vector<std::string> names;
    for (const auto& block : drawing.blocks)
        if (!block.name.empty() && block.name[0] != '*') names.push_back(block.name);
    const auto& contents = drawing.blockContents;
    for (const auto& r : contents.lines) names.push_back(r.bname);
    for (const auto& r : contents.circles) names.push_back(r.bname);
    for (const auto& r : contents.arcs) names.push_back(r.bname);
    for (const auto& r : contents.lwps) names.push_back(r.bname);
    for (const auto& r : contents.texts) names.push_back(r.bname);
    for (const auto& r : contents.ellipses) names.push_back(r.bname);
    for (const auto& r : drawing.inserts) names.push_back(r.name);
    return names;
}

// Seconds per load of the indexed run, by block count, for the ratio the scanning run reports.
std::map<int, double>& IndexedSeconds() {
    static std::map<int, double> seconds;
    return seconds;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Loads the drawing as the program does; the document is made and dropped outside the clock.
void BM_LoadBlocks(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string path = BlocksDxf(count);
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto document = MemoryDocument::Create();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        document->LoadDxf(path);
        total += Seconds(start);
        if (static_cast<int>(document->Blocks().size()) != count + 2)
            state.SkipWithError("the drawing's blocks were not all loaded");
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    IndexedSeconds()[count] = total / static_cast<double>(state.iterations());
    state.counters["blocks"] = count;
}

// The same load with the lookups it makes done by the scan it made before: the load, then every
// lookup of its order through ScanForBlock on the loaded blocks (the block sought stands where it
// stood when loading sought it, so each scan covers the same blocks as then).
void BM_LoadBlocksScanning(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string path = BlocksDxf(count);
    const std::vector<std::string> names = LookedUpNames(path);
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto document = MemoryDocument::Create();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        document->LoadDxf(path);
        for (const auto& name : names) benchmark::DoNotOptimize(ScanForBlock(*document, name));
        total += Seconds(start);
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    const double scanning = total / static_cast<double>(state.iterations());
    state.counters["blocks"] = count;
    state.counters["lookups"] = static_cast<double>(names.size());
    if (auto indexed = IndexedSeconds().find(count);
        indexed != IndexedSeconds().end() && indexed->second > 0) {
        state.counters["indexed_ms"] = indexed->second * 1000;
        state.counters["scan_over_indexed"] = scanning / indexed->second;
    }
}

BENCHMARK(BM_LoadBlocks)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
// A scanning load of 20 000 blocks takes about a minute: one run of each size.
BENCHMARK(BM_LoadBlocksScanning)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
