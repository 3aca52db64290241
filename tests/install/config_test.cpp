// Checks each saver's settings file (config/NAME.xml, the screen-saver
// daemon's format) against the program itself: every argument the file can
// put on a command line is one the program takes without complaint, every
// range is the one the option handler clamps to (probed through its warning
// lines; a few listed controls stop short of it on purpose), and every
// default is what the handler starts from (read from a settings dump made of
// the effect's own option handler).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include "tests/harness/scratch_folder.h"
#include "tests/install/run_program.h"
#include "tests/install/saver_files.h"
#include "tests/install/xml_lite.h"

namespace {

using Settings = std::map<std::string, double>;

std::vector<std::string> split_words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

std::string with_value(const std::string& arg, const std::string& value)
{
    std::string out = arg;
    size_t at = out.find('%');
    if (at != std::string::npos)
        out.replace(at, 1, value);
    return out;
}

bool is_integer(const std::string& text)
{
    return std::regex_match(text, std::regex("-?[0-9]+"));
}

// The lines of a run's standard error other than the "can't connect" line
// that shows option parsing went through to the end.
std::vector<std::string> complaints(const ProgramRun& run)
{
    std::vector<std::string> lines;
    std::istringstream in(run.err);
    std::string line;
    bool reached_display = false;
    while (std::getline(in, line)) {
        if (line.find("can't connect to X server") != std::string::npos)
            reached_display = true;
        else
            lines.push_back(line);
    }
    if (!reached_display)
        lines.push_back("(option parsing did not reach the display; exit status " +
                        std::to_string(run.exit_status) + ")");
    return lines;
}

// One control of a settings file that puts something on the command line.
struct Control {
    const XmlElement* element;
    std::string option;  // "--speed", the first word of its arg
};

class SettingsFile : public SaverTest {
protected:
    void SetUp() override
    {
        SaverTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::string path = source_file("config/" + name + ".xml");
        std::string text = read_text(path);
        ASSERT_FALSE(text.empty()) << path << " is missing";
        std::string error;
        ASSERT_TRUE(parse_xml(text, &document, &error)) << path << ": " << error;
    }

    std::vector<const XmlElement*> all(const std::string& element_name) const
    {
        std::vector<const XmlElement*> found;
        for (const XmlElement* e : descendants(document))
            if (e->name == element_name)
                found.push_back(e);
        return found;
    }

    ProgramRun run(const std::string& args) const
    {
        std::vector<std::string> argv{binary};
        for (const std::string& w : split_words(args))
            argv.push_back(w);
        return run_without_display(argv);
    }

    // The settings after the effect's own handler parsed args.
    Settings dump(const std::string& args) const
    {
        std::string tool = std::string(SETTINGS_DUMP_DIR) + "/settings_dump_" + name;
        std::vector<std::string> argv{tool};
        for (const std::string& w : split_words(args))
            argv.push_back(w);
        ProgramRun r = run_without_display(argv);
        EXPECT_EQ(r.exit_status, 0) << tool << " " << args << "\n" << r.err;
        Settings s;
        std::istringstream in(r.out);
        std::string line;
        while (std::getline(in, line)) {
            size_t eq = line.find('=');
            if (eq != std::string::npos)
                s[line.substr(0, eq)] = std::stod(line.substr(eq + 1));
        }
        EXPECT_FALSE(s.empty()) << tool << " printed no settings";
        return s;
    }

    // The handler's bounds for an integer option, from its warning lines.
    std::pair<int, int> probe_bounds(const std::string& option) const
    {
        std::pair<int, int> bounds{0, 0};
        const std::regex low(option + ":  -?[0-9]+ < (-?[0-9]+), using");
        const std::regex high(option + ":  -?[0-9]+ > (-?[0-9]+), using");
        std::smatch m;
        std::string err = run(option + " -1000000000").err;
        EXPECT_TRUE(std::regex_search(err, m, low)) << option << " -1000000000 gave no warning: " << err;
        if (!m.empty())
            bounds.first = std::stoi(m[1]);
        err = run(option + " 1000000000").err;
        EXPECT_TRUE(std::regex_search(err, m, high)) << option << " 1000000000 gave no warning: " << err;
        if (!m.empty())
            bounds.second = std::stoi(m[1]);
        return bounds;
    }

    // For each select: the values its options set, and what its default
    // entry (the one that sets nothing) stands for. A select that lists
    // every value the handler takes but one stands for that one value; any
    // other select's default stands for the option left out, which the
    // defaults check holds to (no value of the option may then give the
    // initial settings, or the select would be missing that value).
    struct SelectValues {
        std::string option;
        std::vector<int> set_values;
        int lower = 0, upper = 0;       // the handler's bounds
        bool default_is_value = false;  // the default entry stands for default_value
        int default_value = 0;
    };
    SelectValues select_values(const XmlElement& select) const
    {
        SelectValues v;
        for (const XmlElement& o : select.children) {
            if (!o.has("arg-set"))
                continue;
            std::vector<std::string> words = split_words(o.get("arg-set"));
            EXPECT_EQ(words.size(), 2u) << "select " << select.get("id") << ": " << o.get("arg-set");
            if (words.size() != 2 || !is_integer(words[1]))
                continue;
            EXPECT_TRUE(v.option.empty() || v.option == words[0])
                << "select " << select.get("id") << " mixes options";
            v.option = words[0];
            v.set_values.push_back(std::stoi(words[1]));
        }
        if (v.option.empty())
            return v;
        std::tie(v.lower, v.upper) = probe_bounds(v.option);
        std::vector<int> missing;
        for (int value = v.lower; value <= v.upper && value - v.lower < 200; ++value)
            if (std::count(v.set_values.begin(), v.set_values.end(), value) == 0)
                missing.push_back(value);
        EXPECT_EQ(std::set<int>(v.set_values.begin(), v.set_values.end()).size(), v.set_values.size())
            << "select " << select.get("id") << " lists a value twice";
        for (int value : v.set_values)
            EXPECT_TRUE(value >= v.lower && value <= v.upper) << v.option << " " << value << " out of range";
        if (missing.size() == 1 && v.upper - v.lower < 200) {
            v.default_is_value = true;
            v.default_value = missing.front();
        }
        return v;
    }

    // The settings an option controls are those that differ between two of
    // its values. The daemon leaves the option out while a control shows its
    // default, so the default given as a value must leave every setting as
    // no option does: else what the default shows is reached only by coming
    // back to exactly that value, and the value itself never.
    void expect_default(const std::string& option, int default_value, int other_value,
                        const Settings& initial) const
    {
        Settings at_default = dump(option + " " + std::to_string(default_value));
        Settings at_other = dump(option + " " + std::to_string(other_value));
        int controlled = 0;
        for (const auto& [setting, value] : at_other)
            controlled += at_default[setting] != value;
        EXPECT_GT(controlled, 0) << option << " " << default_value << " and " << other_value
                                 << " give the same settings";
        for (const auto& [setting, value] : at_default)
            EXPECT_EQ(value, initial.at(setting))
                << setting << " after \"" << option << " " << default_value
                << "\" (the file's default) differs from its initial value";
    }

    XmlElement document;
};

TEST_P(SettingsFile, IsInTheDaemonsFormat)
{
    EXPECT_EQ(document.name, "screensaver");
    EXPECT_EQ(document.get("name"), name);
    EXPECT_FALSE(document.get("_label").empty());

    auto commands = all("command");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]->get("arg"), "--root") << "the daemon's window is the program's root";

    auto descriptions = all("_description");
    ASSERT_EQ(descriptions.size(), 1u);
    EXPECT_GT(descriptions[0]->text.size(), 40u) << "the description says what the saver shows";

    std::set<std::string> ids;
    for (const XmlElement* e : descendants(document)) {
        static const std::set<std::string> known{"command", "_description", "vgroup", "hgroup", "number",
                                                 "select",  "option",       "boolean", "string", "file"};
        EXPECT_TRUE(known.count(e->name)) << "line " << e->line << ": <" << e->name << ">";
        if (e->name == "command" || e->name == "_description" || e->name == "vgroup" || e->name == "hgroup")
            continue;
        EXPECT_FALSE(e->get("id").empty()) << "line " << e->line << ": no id";
        EXPECT_TRUE(ids.insert(e->get("id")).second) << "line " << e->line << ": id repeated";
        if (e->name != "select") {
            EXPECT_FALSE(e->get("_label").empty()) << "line " << e->line << ": no label";
        }
    }

    for (const XmlElement* n : all("number")) {
        EXPECT_TRUE(n->get("type") == "slider" || n->get("type") == "spinbutton") << "line " << n->line;
        EXPECT_NE(n->get("arg").find(" %"), std::string::npos) << "line " << n->line << ": arg has no %";
        // Integers only: the programs read whole numbers, and the daemon
        // passes decimals once any of the three has a point.
        for (const char* a : {"low", "high", "default"})
            ASSERT_TRUE(is_integer(n->get(a))) << "line " << n->line << ": " << a << "=" << n->get(a);
        EXPECT_LE(std::stoi(n->get("low")), std::stoi(n->get("default"))) << "line " << n->line;
        EXPECT_LE(std::stoi(n->get("default")), std::stoi(n->get("high"))) << "line " << n->line;
        EXPECT_LT(std::stoi(n->get("low")), std::stoi(n->get("high"))) << "line " << n->line;
    }
    for (const XmlElement* s : all("select")) {
        int defaults = 0;
        for (const XmlElement& o : s->children) {
            EXPECT_EQ(o.name, "option") << "line " << o.line;
            defaults += !o.has("arg-set");
        }
        EXPECT_GE(s->children.size(), 2u) << "line " << s->line;
        EXPECT_EQ(defaults, 1) << "line " << s->line << ": one entry, the default, sets nothing";
    }
    for (const XmlElement* b : all("boolean"))
        EXPECT_NE(b->has("arg-set"), b->has("arg-unset")) << "line " << b->line;
}

// Every argument the file can produce, as the daemon would pass it.
TEST_P(SettingsFile, EveryArgumentIsAnOptionOfTheProgram)
{
    const scratch::Folder scratch_folder;
    const std::string folder = scratch_folder.path();

    std::vector<std::string> args{all("command")[0]->get("arg")};
    for (const XmlElement* n : all("number")) {
        args.push_back(with_value(n->get("arg"), n->get("low")));
        args.push_back(with_value(n->get("arg"), n->get("high")));
    }
    for (const XmlElement* o : all("option"))
        if (o->has("arg-set"))
            args.push_back(o->get("arg-set"));
    for (const XmlElement* b : all("boolean"))
        args.push_back(b->has("arg-set") ? b->get("arg-set") : b->get("arg-unset"));
    for (const char* kind : {"string", "file"})
        for (const XmlElement* s : all(kind))
            args.push_back(with_value(s->get("arg"), folder));

    // getopt_long takes abbreviations, so "accepted" alone would let a
    // misspelt prefix through: the name must be one the usage text lists.
    std::vector<std::string> listed = usage_options(name);
    for (const std::string& arg : args) {
        std::string option = split_words(arg).at(0);
        EXPECT_TRUE(std::count(listed.begin(), listed.end(), option))
            << option << " is not in " << name << "'s usage text";
        for (const std::string& line : complaints(run(arg)))
            ADD_FAILURE() << name << " " << arg << ": " << line;
    }
}

// Everything the program's usage text lists has a control, except --dpms
// (it does nothing but print that DPMS is not supported), --overlay and
// --lock (Wayland's: under X, where the daemon's dialog runs, they are
// refused).
TEST_P(SettingsFile, CoversEveryOptionOfTheProgram)
{
    std::set<std::string> in_file;
    for (const XmlElement* e : descendants(document))
        for (const char* a : {"arg", "arg-set", "arg-unset"})
            if (e->has(a))
                in_file.insert(split_words(e->get(a)).at(0));
    for (const std::string& option : usage_options(name)) {
        if (option == "--dpms" || option == "--overlay" || option == "--lock")
            continue;
        EXPECT_TRUE(in_file.count(option)) << option << " has no control in " << name << ".xml";
    }
}

// Number controls whose range stops short of what the option handler takes,
// at its bottom or its top, and why; each is checked where the reason lies.
enum class End { bottom, top };
const struct {
    const char* saver;
    const char* option;
    End end;
    const char* reason;
} narrowed_controls[] = {
    {"orbitrail", "--num-points", End::bottom,
     "fewer points keep too few to draw the curve at the thinning offered (tests/orbitrail/dialog_test)"},
    {"orbitrail", "--line-cutoff", End::top,
     "above it the thinning keeps too few points to draw the curve (tests/orbitrail/dialog_test)"},
};

bool is_narrowed(const std::string& saver, const std::string& option, End end)
{
    for (const auto& n : narrowed_controls)
        if (saver == n.saver && option == n.option && end == n.end)
            return true;
    return false;
}

TEST_P(SettingsFile, RangesAreTheOptionHandlers)
{
    for (const XmlElement* n : all("number")) {
        std::string arg = n->get("arg");
        std::string option = split_words(arg).at(0);
        int low = std::stoi(n->get("low")), high = std::stoi(n->get("high"));
        SCOPED_TRACE(name + " " + arg);
        // The bounds themselves pass without a word; one past them is
        // clamped back with the handler's warning.
        for (int value : {low, high}) {
            ProgramRun r = run(with_value(arg, std::to_string(value)));
            EXPECT_TRUE(complaints(r).empty()) << value << ": " << r.err;
        }
        std::string below = option + ":  " + std::to_string(low - 1) + " < " + std::to_string(low) +
                            ", using " + std::to_string(low) + " instead.\n";
        std::string above = option + ":  " + std::to_string(high + 1) + " > " + std::to_string(high) +
                            ", using " + std::to_string(high) + " instead.\n";
        if (is_narrowed(name, option, End::bottom)) {
            // Short of the handler's own bottom on purpose: one below still passes.
            ProgramRun r = run(with_value(arg, std::to_string(low - 1)));
            EXPECT_TRUE(complaints(r).empty()) << low - 1 << ": " << r.err;
        } else {
            EXPECT_NE(run(with_value(arg, std::to_string(low - 1))).err.find(below), std::string::npos)
                << "expected " << below;
        }
        if (is_narrowed(name, option, End::top)) {
            // Short of the handler's own top on purpose: one past still passes.
            ProgramRun r = run(with_value(arg, std::to_string(high + 1)));
            EXPECT_TRUE(complaints(r).empty()) << high + 1 << ": " << r.err;
        } else {
            EXPECT_NE(run(with_value(arg, std::to_string(high + 1))).err.find(above), std::string::npos)
                << "expected " << above;
        }
    }
    for (const XmlElement* s : all("select")) {
        SCOPED_TRACE(name + " select " + s->get("id"));
        select_values(*s);  // checks that the entries lie in the handler's range
    }
}

TEST_P(SettingsFile, DefaultsAreWhereTheOptionHandlerStarts)
{
    const Settings initial = dump("");
    for (const XmlElement* n : all("number")) {
        std::string option = split_words(n->get("arg")).at(0);
        int low = std::stoi(n->get("low")), high = std::stoi(n->get("high"));
        int value = std::stoi(n->get("default"));
        SCOPED_TRACE(name + " " + option);
        expect_default(option, value, value < high ? value + 1 : low, initial);
    }
    for (const XmlElement* s : all("select")) {
        SelectValues v = select_values(*s);
        if (v.option.empty() || v.set_values.empty())
            continue;
        SCOPED_TRACE(name + " select " + s->get("id"));
        if (v.default_is_value) {
            expect_default(v.option, v.default_value, v.set_values.front(), initial);
        } else {
            // The default leaves the option out: no value of it is the default's.
            for (int value = v.lower; value <= v.upper && value - v.lower < 200; ++value)
                EXPECT_NE(dump(v.option + " " + std::to_string(value)), initial)
                    << v.option << " " << value << " gives the initial settings: the select"
                    << " should list every value of " << v.lower << ".." << v.upper << " but that one";
        }
        for (int value : v.set_values)
            EXPECT_NE(dump(v.option + " " + std::to_string(value)), initial)
                << v.option << " " << value << " is the default's twin";
    }
    // A check box's argument changes something, or its unticked (or ticked)
    // state would be the default twice; so does a text field's, filled in.
    std::vector<std::string> changing;
    for (const XmlElement* b : all("boolean"))
        changing.push_back(b->has("arg-set") ? b->get("arg-set") : b->get("arg-unset"));
    const scratch::Folder folder;
    for (const char* kind : {"string", "file"})
        for (const XmlElement* s : all(kind))
            changing.push_back(with_value(s->get("arg"), folder.path()));
    for (const std::string& arg : changing)
        EXPECT_NE(dump(arg), initial) << arg << " changes no setting";
}

INSTANTIATE_TEST_SUITE_P(Savers, SettingsFile, testing::ValuesIn(saver_names()), saver_test_name);

}  // namespace
