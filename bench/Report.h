#pragma once

// The benchmark's findings: one row per measured figure, printed as a table and written as JSON.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tilebeat {

struct Measurement {
    double value = 0;
    std::string unit;
};

struct Finding {
    std::string figure;
    std::string label;
    Measurement measured;
    // What the figure is set against in the same run, when it is set against anything.
    std::string anchorName;
    std::optional<Measurement> anchor;
    // The figure the goal is about: measured / anchor, or a fraction of a budget.
    std::optional<double> ratio;
    // No goal (and no verdict) for figures that only explain another one.
    std::string goal;
    std::optional<bool> goalMet;
};

// A playback rate as the table shows it: "1.5x", "0.75x".
std::string rateText(double rate);

class Report {
public:
    // The figures depend on how busy the machine was, so the report says so.
    explicit Report(double loadAverageAtStart)
        : m_loadAverageAtStart(loadAverageAtStart)
    {
    }

    void add(Finding finding) { m_findings.push_back(std::move(finding)); }
    void add(const std::vector<Finding>& findings)
    {
        m_findings.insert(m_findings.end(), findings.begin(), findings.end());
    }

    void printTable(std::FILE*) const;
    // The closing summary: every figure that misses its goal, or that none does.
    void printMisses(std::FILE*) const;
    void writeJson(const std::filesystem::path&) const;

private:
    double m_loadAverageAtStart;
    std::vector<Finding> m_findings;
};

} // namespace tilebeat
