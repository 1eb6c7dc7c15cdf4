/*
 * Renders the collected findings three ways: an aligned text table, a short list of the goals
 * missed, and a JSON document. The small helpers at the top turn numbers, units and verdicts into
 * strings, and the Report methods assemble those strings without changing the findings, so they
 * can run in whatever order. A missing anchor, ratio or verdict becomes an empty cell in the
 * table; in the JSON the first two lose their key and the verdict is null.
 */
#include "bench/Report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace tilebeat {

namespace {

// Four significant digits for the table, more for the JSON file.
std::string formatted(double value, int digits = 4)
{
    // Four digits turn 12345.6 into "1.235e+04", seven keep it as "12345.6"; either fits in 32
    // characters.
    std::array<char, 32> text {};
    std::snprintf(text.data(), text.size(), "%.*g", digits, value);
    return text.data();
}

std::string formatted(const Measurement& measurement)
{
    return formatted(measurement.value) + " " + measurement.unit;
}

std::string jsonText(const std::string& text)
{
    std::string quoted = "\"";
    for (char character : text) {
        if (character == '"' || character == '\\')
            quoted += '\\';
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative,
        // compare below 0x20 and be dropped with the control characters.
        if (static_cast<unsigned char>(character) < 0x20)
            continue;
        quoted += character;
    }
    return quoted + "\"";
}

// JSON has no infinity or NaN, so such a value becomes null.
std::string jsonNumber(double value)
{
    return std::isfinite(value) ? formatted(value, 7) : "null";
}

std::string json(const Measurement& measurement)
{
    return "{\"value\": " + jsonNumber(measurement.value) + ", \"unit\": " + jsonText(measurement.unit) + "}";
}

std::string verdict(std::optional<bool> goalMet)
{
    if (!goalMet)
        return "";
    return *goalMet ? "yes" : "NO";
}

} // namespace

std::string rateText(double rate)
{
    // To the hundredth, so that 0.75 does not show as 0.7, and a whole tenth keeps one digit: "1.5x".
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", rate);
    std::string shown = text;
    // One zero goes at most: 1.5 is first "1.50" and then "1.5x", and 1 is first "1.00" and then
    // "1.0x".
    if (shown.back() == '0')
        shown.pop_back();
    return shown + "x";
}

void Report::printTable(std::FILE* output) const
{
    // The headings are a row like the others, so the column widths allow for them too.
    std::vector<std::array<std::string, 7>> rows { { "figure", "case", "measured", "anchor", "ratio", "goal",
        "met" } };
    for (auto& finding : m_findings) {
        std::string anchor = finding.anchor ? finding.anchorName + " " + formatted(*finding.anchor) : "";
        rows.push_back({ finding.figure, finding.label, formatted(finding.measured), anchor,
            finding.ratio ? formatted(*finding.ratio) : "", finding.goal, verdict(finding.goalMet) });
    }
    std::fprintf(output, "%u cores, load average %.2g when the benchmark started\n\n",
        std::thread::hardware_concurrency(), m_loadAverageAtStart);
    std::array<std::size_t, 7> widths {};
    for (auto& row : rows) {
        for (std::size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());
    }
    for (auto& row : rows) {
        for (std::size_t column = 0; column < row.size(); ++column)
            std::fprintf(output, "%-*s  ", static_cast<int>(widths[column]), row[column].c_str());
        std::fprintf(output, "\n");
    }
    std::fflush(output);
}

void Report::printMisses(std::FILE* output) const
{
    std::vector<const Finding*> missed;
    for (const auto& finding : m_findings) {
        // An empty optional is not equal to false, so figures without a goal stay out of the list;
        // testing !finding.goalMet instead would list those and skip the real misses.
        if (finding.goalMet == false)
            missed.push_back(&finding);
    }
    if (missed.empty()) {
        std::fprintf(output, "Every figure with a goal meets it.\n");
        return;
    }
    std::fprintf(output, "%zu figures miss their goal:\n", missed.size());
    for (const auto* finding : missed) {
        std::fprintf(output, "  %s, %s: %s (goal: %s)\n", finding->figure.c_str(), finding->label.c_str(),
            formatted(finding->measured).c_str(), finding->goal.c_str());
    }
}

void Report::writeJson(const std::filesystem::path& path) const
{
    std::ofstream file(path);
    file << "{\n  \"cores\": " << std::thread::hardware_concurrency()
         << ",\n  \"loadAverageAtStart\": " << jsonNumber(m_loadAverageAtStart) << ",\n  \"findings\": [";
    for (std::size_t index = 0; index < m_findings.size(); ++index) {
        auto& finding = m_findings[index];
        file << (index ? ",\n" : "\n") << "    {\"figure\": " << jsonText(finding.figure)
             << ", \"case\": " << jsonText(finding.label) << ", \"measured\": " << json(finding.measured);
        if (finding.anchor)
            file << ", \"anchor\": {\"name\": " << jsonText(finding.anchorName)
                 << ", \"measured\": " << json(*finding.anchor) << "}";
        if (finding.ratio)
            file << ", \"ratio\": " << jsonNumber(*finding.ratio);
        file << ", \"goal\": " << jsonText(finding.goal)
             << ", \"met\": " << (finding.goalMet ? (*finding.goalMet ? "true" : "false") : "null") << "}";
    }
    file << "\n  ]\n}\n";
    // A file that cannot be opened leaves the stream failed from the start, so this check covers a
    // bad path too.
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace tilebeat
