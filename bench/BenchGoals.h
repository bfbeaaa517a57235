// The goal of every figure the benchmarks report, in one table: the benchmark programs compute
// the figures it names, and bench_goals prints the one table of a whole `make bench` from them.
#pragma once

#include <cstddef>

namespace MoxBench {

struct TGoal {
    // What the table calls the figure.
    const char *Figure;
    // The program that measures it.
    const char *Program;
    // The benchmarks whose figure it is; a '*' stands for one part of the name between slashes.
    const char *Pattern;
    // A benchmark of the same run: the figure is the ratio of the real times per unit of work,
    // repetition by repetition. Without one, the figure is the benchmark's own counter of that
    // name, a ratio that it measured iteration by iteration against its reference beside (the
    // steadier figure on a shared machine).
    const char *Reference;
    const char *Counter;
    // The figure meets its goal when its median over the repetitions is at most this.
    double Max;
};

inline constexpr TGoal Goals[] = {
    {"flood: per opened cell / 19 GetCell", "bench_model", "BM_Flood",
     "BM_Flood_Reference_19GetCell", nullptr, 1.5},
    {"growth: 200M cells one at a time / allocate and fill", "bench_model", "BM_Growth", nullptr,
     "x_fill", 1.2},
    {"growth by GetCell in index order / allocate and fill", "bench_model", "BM_GrowthByGetCell",
     nullptr, "x_fill", 1.2},
    {"save 200M cells / plain write + flush", "bench_model", "BM_Save",
     "BM_Save_Reference_PlainWrite", nullptr, 1.2},
    {"load 200M cells / plain read", "bench_model", "BM_Load", "BM_Load_Reference_PlainRead",
     nullptr, 1.2},
    {"4K repaint, all open, at the origin / one frame", "bench_paint", "WindowRepaint/*/origin",
     nullptr, "x_frame", 1.1},
    {"4K repaint, all open, 10,000 cells out / one frame", "bench_paint", "WindowRepaint/16/far",
     nullptr, "x_frame", 1.2},
    {"autosave pause, a click and its repaint / one frame", "bench_paint", "AutosavePause/*",
     nullptr, "x_frame", 2.0},
};

} // namespace MoxBench
