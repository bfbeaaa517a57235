// Figures of a run against the goals of BenchGoals.h.
#include "GoalReporter.h"

#include "BenchGoals.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace MoxBench {

namespace {

// Splits on each separator and keeps empty fields, which the rows file relies on: "a\t\tb" gives
// "a", "" and "b". An empty string gives no parts at all.
std::vector<std::string> Parts(const std::string &AName, char ASeparator) {
    std::vector<std::string> Result;
    std::string Part;
    std::istringstream In(AName);
    while (std::getline(In, Part, ASeparator))
        Result.push_back(Part);
    // getline reports no empty part after a final separator, so it is added here. Without it a row
    // with no values, whose line ends in a tab, would come back with five fields and be rejected.
    if (!AName.empty() && AName.back() == ASeparator)
        Result.emplace_back();
    return Result;
}

bool Matches(const std::string &APattern, const std::string &AName) {
    const std::vector<std::string> P = Parts(APattern, '/'), N = Parts(AName, '/');
    if (P.size() != N.size())
        return false;
    for (size_t I = 0; I < P.size(); ++I)
        if (P[I] != "*" && P[I] != N[I])
            return false;
    return true;
}

// Sorts its own copy, so the caller's values stay in repetition order. The list must not be empty;
// an even count averages the middle two: 1.0, 1.1, 1.3, 1.4 gives 1.2.
double Median(std::vector<double> AValues) {
    std::sort(AValues.begin(), AValues.end());
    const size_t N = AValues.size();
    return N % 2 ? AValues[N / 2] : (AValues[N / 2 - 1] + AValues[N / 2]) / 2;
}

} // namespace

// The test for empty values must come before Median, which indexes into the list.
bool TRow::Met() const {
    return Error.empty() && !Values.empty() && Median(Values) <= Goal;
}

std::string TableHeader() {
    char Line[256];
    std::snprintf(Line, sizeof Line, "%-52s %-24s %5s %6s %6s %6s %5s  %s", "figure", "benchmark",
                  "scale", "min", "median", "max", "goal", "");
    return Line;
}

std::string FormatRow(const TRow &ARow) {
    char Line[512];
    if (!ARow.Measured || !ARow.Error.empty() || ARow.Values.empty()) {
        // An unmeasured row is named as such before any error is looked at; a row with neither
        // error nor values is still refused.
        const std::string Verdict = !ARow.Measured       ? "NOT MEASURED"
                                    : ARow.Error.empty() ? "REFUSED: no figure"
                                                         : "REFUSED: " + ARow.Error;
        std::snprintf(Line, sizeof Line, "%-52s %-24s %5s %6s %6s %6s %5.2f  %s",
                      ARow.Figure.c_str(), ARow.Benchmark.c_str(), ARow.Scale.c_str(), "-", "-",
                      "-", ARow.Goal, Verdict.c_str());
        return Line;
    }
    const auto [Min, Max] = std::minmax_element(ARow.Values.begin(), ARow.Values.end());
    std::snprintf(Line, sizeof Line, "%-52s %-24s %5s %6.3f %6.3f %6.3f %5.2f  %s",
                  ARow.Figure.c_str(), ARow.Benchmark.c_str(), ARow.Scale.c_str(), *Min,
                  Median(ARow.Values), *Max, ARow.Goal, ARow.Met() ? "met" : "MISSED");
    return Line;
}

std::string RowLine(const TRow &ARow) {
    std::ostringstream Out;
    // 17 significant digits bring a double back unchanged through strtod, so the verdict from the
    // rows file equals the one printed by the program.
    Out.precision(17);
    Out << ARow.Figure << '\t' << ARow.Benchmark << '\t' << ARow.Scale << '\t' << ARow.Goal << '\t'
        << ARow.Error << '\t';
    for (size_t I = 0; I < ARow.Values.size(); ++I)
        Out << (I ? "," : "") << ARow.Values[I];
    return Out.str();
}

// Reads back what RowLine wrote; ARow is left untouched when the field count is wrong. Measured
// keeps its default of true, since a written row comes from a run.
bool ParseRowLine(const std::string &ALine, TRow &ARow) {
    const std::vector<std::string> F = Parts(ALine, '\t');
    if (F.size() != 6)
        return false;
    ARow = TRow{F[0], F[1], F[2], std::strtod(F[3].c_str(), nullptr), {}, F[4]};
    if (!F[5].empty())
        for (const std::string &V : Parts(F[5], ','))
            ARow.Values.push_back(std::strtod(V.c_str(), nullptr));
    return true;
}

TGoalReporter::TGoalReporter(std::string AProgram, std::string AScale)
    : FProgram(std::move(AProgram)), FScale(std::move(AScale)) {}

// May be called many times in a run, so results add up by benchmark name.
void TGoalReporter::ReportRuns(const std::vector<Run> &AReports) {
    ConsoleReporter::ReportRuns(AReports);
    for (const Run &R : AReports) {
        // Aggregates such as mean and median are skipped: they would count as further repetitions.
        if (R.run_type != Run::RT_Iteration)
            continue;
        // The function name lacks suffixes such as "/iterations:3", which would add a part and
        // keep "BM_Growth" from matching its pattern.
        const std::string &Name = R.run_name.function_name;
        // The map sorts by name; FOrder keeps the order in which the benchmarks ran, for the
        // table.
        if (!FResults.count(Name))
            FOrder.push_back(Name);
        TResult &Result = FResults[Name];
        if (R.error_occurred) {
            FAnyError = true;
            if (Result.Error.empty())
                Result.Error = R.error_message;
            continue;
        }
        TRepetition Repetition;
        const auto Units = R.counters.find("units");
        // The accumulated time covers all iterations, so it is divided by the total units, or by
        // the iterations where no units are counted. With 2 s and 4,000,000 units, a unit takes
        // 0.5 microseconds.
        const double Count = Units != R.counters.end() ? Units->second.value : double(R.iterations);
        if (Count > 0)
            Repetition.SecondsPerUnit = R.real_accumulated_time / Count;
        const auto XFrame = R.counters.find("x_frame");
        if (XFrame != R.counters.end())
            Repetition.XFrame = XFrame->second.value;
        Result.Repetitions.push_back(Repetition);
    }
}

std::vector<TRow> TGoalReporter::Rows() const {
    std::vector<TRow> Rows;
    for (const TGoal &Goal : Goals) {
        if (FProgram != Goal.Program)
            continue;
        for (const std::string &Name : FOrder) {
            if (!Matches(Goal.Pattern, Name))
                continue;
            // A pattern with '*' can yield several rows under one figure, told apart by the
            // benchmark name.
            TRow Row{Goal.Figure, Name, FScale, Goal.Max, {}, {}};
            const TResult &Measured = FResults.at(Name);
            Row.Error = Measured.Error;
            if (Goal.Reference) {
                const auto Reference = FResults.find(Goal.Reference);
                if (Reference == FResults.end())
                    Row.Error = std::string("its reference ") + Goal.Reference + " did not run";
                else if (!Reference->second.Error.empty())
                    Row.Error = "its reference failed: " + Reference->second.Error;
                else
                    for (size_t I = 0; I < Measured.Repetitions.size() &&
                                       I < Reference->second.Repetitions.size();
                         ++I)
                        if (Reference->second.Repetitions[I].SecondsPerUnit > 0)
                            Row.Values.push_back(Measured.Repetitions[I].SecondsPerUnit /
                                                 Reference->second.Repetitions[I].SecondsPerUnit);
            } else {
                for (const TRepetition &R : Measured.Repetitions)
                    if (R.XFrame >= 0)
                        Row.Values.push_back(R.XFrame);
            }
            // One failed repetition refuses the whole figure, even if others gave values.
            if (!Row.Error.empty())
                Row.Values.clear();
            Rows.push_back(Row);
        }
    }
    return Rows;
}

// A missed goal leaves the status at 0 here; bench_goals turns it into a failure.
int TGoalReporter::Finish(const std::string &ARowsFile) const {
    const std::vector<TRow> All = Rows();
    std::printf("\n%s\n", TableHeader().c_str());
    for (const TRow &Row : All)
        std::printf("%s\n", FormatRow(Row).c_str());
    std::fflush(stdout);
    int Status = FAnyError ? 1 : 0;
    if (!ARowsFile.empty()) {
        // Appending lets several programs share one rows file.
        std::ofstream Out(ARowsFile, std::ios::app);
        for (const TRow &Row : All)
            Out << RowLine(Row) << '\n';
        // Flushed before the test, so that a failure to write buffered rows shows in the stream's
        // state.
        Out.flush();
        if (!Out) {
            std::fprintf(stderr, "%s: could not write the figures to %s\n", FProgram.c_str(),
                         ARowsFile.c_str());
            Status = 1;
        }
    }
    return Status;
}

// Closes the gaps in place, keeping the program name and the order of the rest. When the flag is
// repeated, the last value wins.
std::string TakeFlag(int &argc, char **argv, const std::string &AName) {
    const std::string Prefix = "--" + AName + "=";
    std::string Value;
    int Kept = 1;
    for (int I = 1; I < argc; ++I) {
        if (std::strncmp(argv[I], Prefix.c_str(), Prefix.size()) == 0)
            Value = argv[I] + Prefix.size();
        else
            argv[Kept++] = argv[I];
    }
    argc = Kept;
    argv[argc] = nullptr;
    return Value;
}

} // namespace MoxBench
