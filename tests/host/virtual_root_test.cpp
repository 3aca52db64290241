// The root lookup in-process against the private server: the daemon's
// variable, __SWM_VROOT on a child of the root, and the cache.
#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <cstdlib>

#include "host/x11/x11_host.h"
#include "tests/harness/xharness.h"

namespace {

// Checks find_virtual_root() against a live X display. It takes a usable window id from
// XSCREENSAVER_WINDOW first, then a __SWM_VROOT window property on a child of the root, then the
// real root. The fixture clears both the variable and the cache before and after a test, since
// both outlive a single test in this process. Tests set up one source and call lookup(), while the
// cache test calls find_virtual_root() directly.
class VirtualRoot : public testing::Test {
protected:
    void SetUp() override
    {
        d = xharness::display();
        unsetenv("XSCREENSAVER_WINDOW");
        reset_virtual_root_cache();
    }
    void TearDown() override
    {
        for (Window w : made)
            xharness::destroy_window(w);
        unsetenv("XSCREENSAVER_WINDOW");
        reset_virtual_root_cache();
    }
    Window child()
    {
        // Recorded at creation, so TearDown destroys the window even when an assertion ends the
        // test early.
        made.push_back(xharness::create_window(10, 10));
        return made.back();
    }
    Window lookup()
    {
        // Without this reset, a second lookup in one test could return the first one's answer.
        reset_virtual_root_cache();
        return find_virtual_root(DefaultScreenOfDisplay(d));
    }
    Display* d = nullptr;
    std::vector<Window> made;
};

TEST_F(VirtualRoot, RealRootWhenNoChildCarriesTheProperty)
{
    child();
    EXPECT_EQ(lookup(), DefaultRootWindow(d));
}

TEST_F(VirtualRoot, ChildWithWindowPropertyGivesItsValue)
{
    child();
    Window carrier = child();
    Window target = child();
    xharness::set_vroot(carrier, target);
    EXPECT_EQ(lookup(), target);
}

TEST_F(VirtualRoot, PropertyOfAnotherTypeIsIgnored)
{
    Window carrier = child();
    Atom vroot = XInternAtom(d, "__SWM_VROOT", False);
    unsigned long value = carrier;
    // Only the type is wrong: the value is a real window id, so a lookup that skipped the type
    // check would return carrier instead of the root. Xlib takes format 32 data as an array of
    // long, hence the unsigned long.
    XChangeProperty(d, carrier, vroot, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
    XSync(d, False);
    EXPECT_EQ(lookup(), DefaultRootWindow(d));
}

TEST_F(VirtualRoot, DaemonVariableWinsAndBadFormsFallBack)
{
    Window carrier = child();
    Window target = child();
    xharness::set_vroot(carrier, target);
    // 6291460 is 0x600004 in decimal. The rejected texts expect target, not the root, which shows
    // that the search goes on to the property.
    struct {
        const char* text;
        Window expected;
    } cases[] = {{" 0x600004 ", 0x600004}, {"6291460", 0x600004},  {"0x600004x", target},
                 {"12abc", target},        {"0X600004", target},     {"", target}};
    for (const auto& c : cases) {
        setenv("XSCREENSAVER_WINDOW", c.text, 1);
        EXPECT_EQ(lookup(), c.expected) << '"' << c.text << '"';
    }
}

TEST_F(VirtualRoot, LookupIsCachedPerScreen)
{
    Screen* screen = DefaultScreenOfDisplay(d);
    Window first = find_virtual_root(screen);
    setenv("XSCREENSAVER_WINDOW", "0x1234", 1);
    EXPECT_EQ(find_virtual_root(screen), first);
    reset_virtual_root_cache();
    EXPECT_EQ(find_virtual_root(screen), Window(0x1234));
}

}  // namespace
