// The savers on Wayland in each placement: the picture covers the
// output and moves, and the program ends with status 0 the way a user ends it
// there (a quit signal anywhere; q, Escape or the close request in a window;
// the first key, pointer motion or button on the overlay), while a key or a
// pointer motion over a wallpaper leaves it running. Quick/ cases run in
// make test, All/ in make wayland-test.
#include <signal.h>

#include "tests/wayland/wayland_fixture.h"

namespace {

enum class Way {
    sigterm, sigint,  // quit signals
    key_q, key_escape, key_other,
    close,            // the compositor's close request (swaymsg kill)
    pointer_motion, button,
};

struct QuitCase {
    const char* program;
    Placement placement;
    Way way;
    bool ends;  // whether this way ends the program; otherwise SIGTERM does afterwards
};

std::string way_name(Way way)
{
    switch (way) {
    case Way::sigterm: return "sigterm";
    case Way::sigint: return "sigint";
    case Way::key_q: return "key_q";
    case Way::key_escape: return "key_escape";
    case Way::key_other: return "key_a";
    case Way::close: return "close";
    case Way::pointer_motion: return "pointer_motion";
    case Way::button: return "button";
    }
    return "";
}

class SaverOnWayland : public OnSway, public testing::WithParamInterface<QuitCase> {
protected:
    // Does what the user does.
    void act(Way way, xharness::Process& program) const
    {
        switch (way) {
        case Way::sigterm: program.signal(SIGTERM); break;
        case Way::sigint: program.signal(SIGINT); break;
        case Way::key_q: EXPECT_TRUE(sway->key("q")); break;
        case Way::key_escape: EXPECT_TRUE(sway->key("Escape")); break;
        case Way::key_other: EXPECT_TRUE(sway->key("a")); break;
        case Way::close: EXPECT_TRUE(sway->msg({"[app_id=" + std::string(GetParam().program) + "]", "kill"})); break;
        case Way::pointer_motion: sway->pointer_motion(); break;
        case Way::button: sway->click(); break;
        }
    }
};

TEST_P(SaverOnWayland, CoversTheOutputMovesAndEndsAsTheUserEndsIt)
{
    const QuitCase c = GetParam();
    if (c.way == Way::pointer_motion || c.way == Way::button)
        sway->hold_pointer();  // before the program, which then binds it at once
    auto program = start(c.program, placement_args(c.placement));
    expect_moving_picture();
    ASSERT_TRUE(program->running()) << program->err();
    if (c.placement == Placement::window) {
        // The window is known by the program's name and the effect's.
        std::string tree;
        ASSERT_TRUE(sway->msg({"-t", "get_tree", "-r"}, &tree));
        EXPECT_NE(tree.find("\"app_id\": \"" + std::string(c.program) + "\""), std::string::npos) << tree;
        EXPECT_NE(tree.find("\"name\": \"" + std::string(c.program) + "\""), std::string::npos) << tree;
    }
    act(c.way, *program);
    if (!c.ends) {
        // A wallpaper does not take the input: it is still there and moving.
        xharness::sleep_for(1);
        ASSERT_TRUE(program->running()) << "ended by " << way_name(c.way) << ": " << program->err();
        expect_moving_picture();
        program->signal(SIGTERM);
    }
    expect_clean_end(program->wait(20));
}

std::string case_name(const testing::TestParamInfo<QuitCase>& info)
{
    return std::string(info.param.program) + "_" + placement_name(info.param.placement) + "_" +
           way_name(info.param.way);
}

// For make test: each saver of the build once, the placements (and a way
// that ends each) taken in turn.
std::vector<QuitCase> quick_cases()
{
    const struct {
        Placement placement;
        Way way;
    } turns[] = {{Placement::overlay, Way::key_other}, {Placement::root, Way::sigterm},
                 {Placement::window, Way::close}};
    const std::vector<std::string>& programs = xharness::saver_programs();
    std::vector<QuitCase> cases;
    for (size_t i = 0; i < programs.size(); ++i) {
        const auto& turn = turns[i % std::size(turns)];
        cases.push_back({programs[i].c_str(), turn.placement, turn.way, true});
    }
    return cases;
}
INSTANTIATE_TEST_SUITE_P(Quick, SaverOnWayland, testing::ValuesIn(quick_cases()), case_name);

// Every other saver, way and placement.
std::vector<QuitCase> all_cases()
{
    const struct {
        Placement placement;
        Way way;
        bool ends;
    } ways[] = {
        {Placement::window, Way::sigterm, true},       {Placement::window, Way::key_q, true},
        {Placement::window, Way::key_escape, true},    {Placement::window, Way::close, true},
        {Placement::root, Way::sigint, true},          {Placement::root, Way::key_other, false},
        {Placement::overlay, Way::sigterm, true},      {Placement::overlay, Way::key_other, true},
        {Placement::overlay, Way::pointer_motion, true}, {Placement::overlay, Way::button, true},
        {Placement::root, Way::pointer_motion, false},
    };
    const std::vector<QuitCase> quick = quick_cases();
    std::vector<QuitCase> cases;
    for (const std::string& program : xharness::saver_programs())  // alive to the end
        for (const auto& w : ways) {
            const QuitCase c{program.c_str(), w.placement, w.way, w.ends};
            bool is_quick = false;
            for (const QuitCase& q : quick)
                is_quick |= std::string(q.program) == c.program && q.placement == c.placement &&
                            q.way == c.way;
            if (!is_quick)
                cases.push_back(c);
        }
    return cases;
}
INSTANTIATE_TEST_SUITE_P(All, SaverOnWayland, testing::ValuesIn(all_cases()), case_name);

}  // namespace
