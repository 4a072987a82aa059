// SPDX-License-Identifier: GPL-3.0-or-later
#include "TableReporter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Collects the results of a benchmark run and prints them at the end as one table with notes under
// it. describe() records the titles, goals and order beforehand, ReportRuns() copies what the
// table needs from the finished runs, and Finalize() joins the two by benchmark name. Progress
// goes to the error stream, which keeps it out of the table's own stream.
std::string fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    // Thousands grouped with thin gaps for the large figures (exchanges per second).
    std::string s = text;
    const size_t point = s.find('.');
    size_t integerEnd = point == std::string::npos ? s.size() : point;
    const size_t integerStart = s[0] == '-' ? 1 : 0;
    // Four digits stay together: 1234 is left as it is, 12345 becomes 12 345. Going from the right
    // keeps the positions still to come valid.
    if (integerEnd - integerStart > 4) {
        for (size_t i = integerEnd; i > integerStart + 3; i -= 3)
            s.insert(i - 3, " ");
    }
    return s;
}

// Widths count characters, not bytes: the table holds a few multi-byte signs.
size_t characters(const std::string& text)
{
    size_t count = 0;
    // In UTF-8 the bytes after a character's first have the form 10xxxxxx and are not counted.
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

std::string padded(const std::string& text, size_t width, bool right)
{
    const size_t length = characters(text);
    // Without this the unsigned width - length would wrap to a huge gap.
    if (length >= width)
        return text;
    const std::string gap(width - length, ' ');
    return right ? gap + text : text + gap;
}

} // namespace

// The table is made at the first call, so describe() can run while static objects elsewhere are
// still being initialised; order() works the same way.
std::map<std::string, TableReporter::Row>& TableReporter::rows()
{
    static std::map<std::string, Row> table;
    return table;
}

std::vector<std::string>& TableReporter::order()
{
    static std::vector<std::string> names;
    return names;
}

// Each name is to be described once: a second call replaces the row but adds the name to the order
// again, which would list its results twice. The return value lets a call initialise a static
// variable.
bool TableReporter::describe(const std::string& benchmark, const Row& row)
{
    rows()[benchmark] = row;
    order().push_back(benchmark);
    return true;
}

TableReporter::TableReporter(std::ostream& out) : m_out(out) {}

bool TableReporter::ReportContext(const Context& context)
{
    PrintBasicContext(&GetErrorStream(), context);
    return true;
}

void TableReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        // Aggregates over repetitions, such as a mean, are skipped; each repetition gets a row of
        // its own.
        if (run.run_type != Run::RT_Iteration)
            continue;
        Result result;
        result.name = run.run_name.function_name;
        result.failed = run.error_occurred;
        result.error = run.error_message;
        result.iterations = run.iterations;
        for (const auto& [key, counter] : run.counters)
            result.counters[key] = counter.value;
        GetErrorStream() << "  done: " << result.name << " (" << run.iterations << " iterations)"
                         << std::endl;
        m_results.push_back(std::move(result));
    }
}

void TableReporter::Finalize()
{
    // Rows in the order the benchmarks described them; anything undescribed after them.
    std::vector<const Result*> sorted;
    // The pointers gathered here stay valid only while m_results is left unchanged.
    for (const std::string& name : order()) {
        for (const Result& result : m_results) {
            if (result.name == name)
                sorted.push_back(&result);
        }
    }
    for (const Result& result : m_results) {
        if (rows().find(result.name) == rows().end())
            sorted.push_back(&result);
    }

    struct Line
    {
        std::string cells[6];
    };
    std::vector<Line> lines;
    // The header is a line like the others, so that its words count in the column widths.
    lines.push_back({{"row", "measured", "reference", "ratio", "goal", "met"}});
    std::vector<std::string> notes;
    for (const Result* result : sorted) {
        const auto described = rows().find(result->name);
        const Row row = described != rows().end() ? described->second : Row{result->name, "", ""};
        Line line;
        line.cells[0] = row.title;
        // A failed run shows its error in place of figures and gets no verdict or note.
        if (result->failed) {
            line.cells[1] = "failed: " + result->error;
            lines.push_back(line);
            continue;
        }
        // A counter the benchmark did not set reads as NAN, which fixed() shows as "-" and the
        // verdict leaves out: met 1 alone gives "yes", met 1 with identical 0 gives "yes,
        // DIFFERENT".
        auto counter = [&](const char* key) {
            const auto found = result->counters.find(key);
            return found == result->counters.end() ? NAN : found->second;
        };
        const std::string unit = row.unit.empty() ? "" : " " + row.unit;
        line.cells[1] = fixed(counter("measured"), row.decimals) + unit;
        line.cells[2] = fixed(counter("reference"), row.decimals) + unit;
        line.cells[3] = fixed(counter("ratio"), 2);
        line.cells[4] = row.goal;
        const double met = counter("met");
        const double identical = counter("identical");
        std::string verdict = std::isnan(met) ? "" : (met > 0 ? "yes" : "NO");
        if (!std::isnan(identical))
            verdict += std::string(verdict.empty() ? "" : ", ") +
                       (identical > 0 ? "identical" : "DIFFERENT");
        line.cells[5] = verdict;
        lines.push_back(line);

        std::string note;
        for (const auto& [key, value] : result->counters) {
            if (key == "measured" || key == "reference" || key == "ratio" || key == "met" ||
                key == "identical")
                continue;
            // Small extras keep two decimals, large ones none: 12.5 becomes 12.50 and 12345.6
            // becomes 12 346.
            note += " " + key + "=" + fixed(value, std::fabs(value) < 100 ? 2 : 0);
        }
        note += " iterations=" + std::to_string(result->iterations);
        notes.push_back(row.title + ":" + note);
    }

    // The widths depend on every line, so printing starts once all are built.
    size_t widths[6] = {};
    for (const Line& line : lines) {
        for (int c = 0; c < 6; ++c)
            widths[c] = std::max(widths[c], characters(line.cells[c]));
    }
    for (const Line& line : lines) {
        std::string text = "|";
        for (int c = 0; c < 6; ++c)
            text += " " + padded(line.cells[c], widths[c], c >= 1 && c <= 3) + " |";
        m_out << text << '\n';
        if (&line == &lines.front()) {
            std::string rule = "|";
            for (int c = 0; c < 6; ++c)
                rule += std::string(widths[c] + 2, '-') + "|";
            m_out << rule << '\n';
        }
    }
    m_out << '\n';
    for (const std::string& note : notes)
        m_out << "  " << note << '\n';
    m_out.flush();
}
