// Work shared out among the cores: a loop cut into parts, each part on its own thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace umbrant {

// The cores of the machine (one when it tells nothing of them). The system is asked once: the
// answer may take a file read.
inline unsigned Cores() {
    static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return cores;
}

// The parts worth cutting a loop of `items` items into: `wanted` parts, or with `wanted` 0 one per
// core (at most four); never a part of fewer than `leastPerPart` items.
inline unsigned PartsFor(std::size_t items, std::size_t leastPerPart, unsigned wanted) {
    const unsigned parts = wanted > 0 ? wanted : std::min(Cores(), 4u);
    const std::size_t byItems = std::max<std::size_t>(1, items / std::max<std::size_t>(leastPerPart, 1));
    return static_cast<unsigned>(std::min<std::size_t>(parts, byItems));
}

// Calls work(part) for every part from 0 to parts - 1, part 0 on the calling thread and each
// other on a thread of its own, and returns when all are done. What a part throws is thrown here
// (the first part's, when several throw) once every part has ended.
template <class Work>
void RunInParts(unsigned parts, Work work) {
    if (parts <= 1) {
        work(0u);
        return;
    }
    std::vector<std::exception_ptr> errors(parts);
    auto guarded = [&](unsigned part) {
        try {
            work(part);
        } catch (...) {
            errors[part] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    unsigned started = 1;
    try {
        threads.reserve(parts - 1);
        for (; started < parts; ++started) threads.emplace_back(guarded, started);
    } catch (...) {
        // No more threads to be had: the parts left run here.
    }
    guarded(0);
    for (unsigned part = started; part < parts; ++part) guarded(part);
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

// RunInParts over `items` items cut into `parts` runs of about equal length, in order:
// work(part, begin, end) for the items from begin up to end.
template <class Work>
void RunOverRuns(std::size_t items, unsigned parts, Work work) {
    RunInParts(parts, [&](unsigned part) { work(part, items * part / parts, items * (part + 1) / parts); });
}

}  // namespace umbrant
