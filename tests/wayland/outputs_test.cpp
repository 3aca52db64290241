// --root and --overlay on more than one output: an output added while the
// saver runs is covered too, each output shows a picture of its own, and
// SIGTERM to the program the user started ends everything it runs. (An
// output cannot be taken away here: headless sway 1.7 fails to commit a
// disabled output and has no unplug.) And the compositor
// going away: every process ends with status 1 and one line, whatever the
// placement.
#include <signal.h>

#include "tests/wayland/wayland_fixture.h"

namespace {

struct OutputsCase {
    const char* program;
    Placement placement;
};

std::string outputs_name(const testing::TestParamInfo<OutputsCase>& info)
{
    return std::string(info.param.program) + "_" + placement_name(info.param.placement);
}

// One half of a picture, as its own picture.
xharness::Image half(const xharness::Image& image, bool right)
{
    xharness::Image h;
    h.width = image.width / 2;
    h.height = image.height;
    for (int y = 0; y < image.height; ++y) {
        const unsigned char* row = image.at(right ? h.width : 0, y);
        h.rgb.insert(h.rgb.end(), row, row + h.width * 3);
    }
    return h;
}

class TwoOutputs : public OnSway, public testing::WithParamInterface<OutputsCase> {
protected:
    // The second output, when it comes, beside the first at the same size.
    std::string config() const override { return "output HEADLESS-2 resolution 1024x768 position 1024 0"; }
};

TEST_P(TwoOutputs, EveryOutputItsOwnPictureAndSigtermEndsThemAll)
{
    const OutputsCase c = GetParam();
    auto program = start(c.program, placement_args(c.placement));
    expect_moving_picture("HEADLESS-1");
    ASSERT_TRUE(sway->msg({"create_output"}));
    ASSERT_EQ(sway->outputs(), (std::vector<std::string>{"HEADLESS-1", "HEADLESS-2"}));
    expect_moving_picture("HEADLESS-2");

    // Both outputs at one moment: the two pictures differ as much as two
    // savers started apart do (one seed each), not by a frame's motion.
    const xharness::Image both = sway->screenshot();
    ASSERT_EQ(both.width, 2048);
    EXPECT_GT(wlharness::share_changed(half(both, false), half(both, true), 24), 0.5)
        << "the two outputs show the same picture";

    const std::vector<pid_t> processes = wlharness::process_tree(program->pid());
    program->signal(SIGTERM);
    expect_clean_end(program->wait(20));
    EXPECT_TRUE(all_gone(processes)) << "a process outlived SIGTERM to the program";
}

// texwarp and feedback draw wholly different pictures from different
// seeds; orbitrail's black sky is the same on both outputs.
INSTANTIATE_TEST_SUITE_P(Quick, TwoOutputs, testing::Values(OutputsCase{"texwarp", Placement::root}),
                         outputs_name);
INSTANTIATE_TEST_SUITE_P(All, TwoOutputs,
                         testing::Values(OutputsCase{"texwarp", Placement::overlay},
                                         OutputsCase{"feedback", Placement::root},
                                         OutputsCase{"feedback", Placement::overlay}),
                         outputs_name);

// ---- the compositor going away ----

class CompositorGone : public OnSway, public testing::WithParamInterface<GoneCase> {};

TEST_P(CompositorGone, EveryProcessEndsWithStatusOneAndOneLine)
{
    const GoneCase c = GetParam();
    for (int i = 1; i < c.outputs; ++i)
        ASSERT_TRUE(sway->msg({"create_output"}));
    auto program = start(c.program, placement_args(c.placement));
    for (const auto& output : sway->outputs())
        expect_moving_picture(output);
    const std::vector<pid_t> processes = wlharness::process_tree(program->pid());
    sway->kill_now();
    expect_lost_compositor_end(program->wait(20), c.program);
    EXPECT_TRUE(all_gone(processes)) << "a process outlived the compositor";
}

INSTANTIATE_TEST_SUITE_P(Quick, CompositorGone, testing::Values(GoneCase{"texwarp", Placement::overlay, 2}),
                         gone_case_name);
INSTANTIATE_TEST_SUITE_P(All, CompositorGone,
                         testing::Values(GoneCase{"texwarp", Placement::window, 1},
                                         GoneCase{"feedback", Placement::root, 2},
                                         GoneCase{"feedback", Placement::window, 1},
                                         GoneCase{"orbitrail", Placement::overlay, 1},
                                         GoneCase{"orbitrail", Placement::root, 1}),
                         gone_case_name);

}  // namespace
