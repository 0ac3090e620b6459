// A small line chart of the soak's figures, drawn with the platform painter and written as PNG.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace soak {

struct PlotPoint {
    double x = 0;
    double y = 0;
};

struct PlotSeries {
    std::string name;
    std::uint32_t color = 0;  // COLORREF (0x00BBGGRR)
    std::vector<PlotPoint> points;
};

struct Plot {
    std::string title;
    std::string xLabel;
    std::string yLabel;
    std::vector<PlotSeries> series;
    // A goal as a shaded band of y values (drawn behind the curves), when there is one.
    std::optional<PlotPoint> band;  // x: low end, y: high end
};

// Writes the chart as a width x height PNG; false when there is nothing to draw or the file
// cannot be written.
bool writePlot(const Plot& plot, const std::string& path, int width = 900, int height = 420);

}  // namespace soak
