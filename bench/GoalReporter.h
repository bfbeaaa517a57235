// The console table of a benchmark run, and the figures of BenchGoals.h computed from it: printed
// at the end of the run and added to the rows file that bench_goals prints as one table.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace MoxBench {

// One figure of one run: the repetitions' values, or why there are none.
struct TRow {
    std::string Figure;
    std::string Benchmark;
    std::string Scale; // the display scale of the run, "-" where there is none
    double Goal = 0;
    std::vector<double> Values;
    std::string Error;    // not empty: the figure is refused, the run was disturbed
    bool Measured = true; // false: no run measured the figure at all
    bool Met() const;
};

// Prints a row's figures as the one table does: min, median and max, goal and verdict.
std::string FormatRow(const TRow &ARow);
// The table's header, to go with FormatRow.
std::string TableHeader();
// The rows file: one tab-separated line per row.
std::string RowLine(const TRow &ARow);
bool ParseRowLine(const std::string &ALine, TRow &ARow);

class TGoalReporter : public benchmark::ConsoleReporter {
  public:
    TGoalReporter(std::string AProgram, std::string AScale);
    void ReportRuns(const std::vector<Run> &AReports) override;

    // The figures of this program's goals that the run measured.
    std::vector<TRow> Rows() const;
    // True when some benchmark of the run reported an error.
    bool AnyError() const { return FAnyError; }
    // Prints Rows(), appends them to ARowsFile (when named) and returns the exit status of the
    // program: 0, or 1 when a benchmark failed or the rows could not be written.
    int Finish(const std::string &ARowsFile) const;

  private:
    struct TRepetition {
        double SecondsPerUnit = 0;
        double XFrame = -1;
    };
    struct TResult {
        std::vector<TRepetition> Repetitions;
        std::string Error;
    };
    std::string FProgram;
    std::string FScale;
    std::vector<std::string> FOrder;
    std::map<std::string, TResult> FResults;
    bool FAnyError = false;
};

// Takes --NAME=VALUE out of argc/argv before benchmark::Initialize sees it; "" when absent.
std::string TakeFlag(int &argc, char **argv, const std::string &AName);

} // namespace MoxBench
