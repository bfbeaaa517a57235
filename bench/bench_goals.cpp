// The one table at the end of `make bench`: every figure the benchmark programs wrote to the rows
// file, with its goal and whether it meets it. Exits with 1 when a figure misses its goal, was
// refused (its run was disturbed) or was never measured.
#include "BenchGoals.h"
#include "GoalReporter.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_goals ROWS_FILE\n");
        return 2;
    }
    std::ifstream In(argv[1]);
    if (!In) {
        std::fprintf(stderr, "bench_goals: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<MoxBench::TRow> Rows;
    std::string Line;
    while (std::getline(In, Line)) {
        MoxBench::TRow Row;
        if (!MoxBench::ParseRowLine(Line, Row)) {
            std::fprintf(stderr, "bench_goals: not a row of figures: %s\n", Line.c_str());
            return 1;
        }
        Rows.push_back(Row);
    }
    int Met = 0, Missed = 0, Refused = 0, NotRun = 0;
    std::printf("\nThe goals (ratios in one run, min / median / max over the repetitions; a goal "
                "is met by the median)\n%s\n",
                MoxBench::TableHeader().c_str());
    for (const MoxBench::TGoal &Goal : MoxBench::Goals) {
        bool Any = false;
        for (const MoxBench::TRow &Row : Rows) {
            if (Row.Figure != Goal.Figure)
                continue;
            Any = true;
            std::printf("%s\n", MoxBench::FormatRow(Row).c_str());
            if (!Row.Error.empty() || Row.Values.empty())
                ++Refused;
            else if (Row.Met())
                ++Met;
            else
                ++Missed;
        }
        if (!Any) {
            MoxBench::TRow Row{Goal.Figure, Goal.Pattern, "-", Goal.Max, {}, {}, false};
            std::printf("%s\n", MoxBench::FormatRow(Row).c_str());
            ++NotRun;
        }
    }
    std::printf("%d met, %d missed, %d refused, %d not measured\n", Met, Missed, Refused, NotRun);
    return Missed || Refused || NotRun ? 1 : 0;
}
