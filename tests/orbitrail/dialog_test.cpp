// The settings dialog's thinning control (config/orbitrail.xml) against the
// thinning itself: at the fewest points the dialog offers, its default and
// its most, every thinning distance the control offers leaves enough kept
// points for the curve to be drawn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "curve_fixture.h"

namespace {

// An attribute of the <number> control with the given id, or -1.
int number_attribute(const std::string& file, const std::string& id, const std::string& attribute)
{
    std::smatch control, value;
    if (!std::regex_search(file, control, std::regex("<number id=\"" + id + "\"[^>]*>")))
        return -1;
    const std::string element = control.str();
    if (!std::regex_search(element, value, std::regex(attribute + "=\"(-?[0-9]+)\"")))
        return -1;
    return std::stoi(value[1]);
}

TEST(Dialog, EveryThinningItOffersDrawsTheCurve)
{
    const char* source_dir = std::getenv("SAVERS_SOURCE_DIR");  // set by the test environment
    const std::string path = std::string(source_dir ? source_dir : ".") + "/config/orbitrail.xml";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string file = text.str();
    ASSERT_FALSE(file.empty()) << path;

    const int highest = number_attribute(file, "line-cutoff", "high");
    const int fewest_points = number_attribute(file, "num-points", "low");
    const int default_points = number_attribute(file, "num-points", "default");
    const int most_points = number_attribute(file, "num-points", "high");
    ASSERT_GE(highest, 0) << "no line-cutoff control";
    ASSERT_GT(fewest_points, 0) << "no num-points control";

    reset_orbitrail_settings();
    for (int points : {fewest_points, default_points, most_points}) {
        free_curve();
        point_count = points;
        integrate_curve();
        // Every value near the top, where the kept count falls steeply and
        // unevenly, every tenth below it; at the most points only the top
        // (the slow case, and more points keep more).
        const int from = points == most_points ? highest - 10 : 0;
        for (int value = from; value <= highest; value += value < highest - 100 ? 10 : 1) {
            simplify_cutoff = static_cast<float>(value * 0.01);  // as --line-cutoff stores it
            simplify_curve();
            ASSERT_TRUE(curve_is_drawn()) << "--line-cutoff " << value << " at " << points
                                          << " points keeps only " << line_count;
        }
    }
    free_curve();
}

}  // namespace
