// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

// Collects the runs of the benchmarks and prints them as one table, a row per benchmark:
//
//   row | measured | reference | ratio | goal
//
// Each benchmark times the code under test and a plain reference that marks the limit, taking
// turns in the same run, and reports them through counters:
//   measured, reference  the two figures, in the row's unit
//   ratio                cost of the measured code over the reference's (1.0: as fast)
//   met                  1 or 0 when the row has a goal
//   identical            1 or 0 when the row compares the two outputs
// Further counters are printed as notes under the table.
class TableReporter : public benchmark::BenchmarkReporter
{
public:
    struct Row
    {
        std::string title;
        std::string unit;
        std::string goal; // empty: none
        int decimals = 1;
    };

    // Describes the row of a benchmark, by its registered name; called at start-up.
    static bool describe(const std::string& benchmark, const Row& row);

    explicit TableReporter(std::ostream& out);

    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    struct Result
    {
        std::string name;
        bool failed = false;
        std::string error;
        std::map<std::string, double> counters;
        long long iterations = 0;
    };

    static std::map<std::string, Row>& rows();
    static std::vector<std::string>& order();

    std::ostream& m_out;
    std::vector<Result> m_results;
};
