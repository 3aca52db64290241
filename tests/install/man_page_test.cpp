// Checks each saver's manual page (man/NAME.6): it names every option the
// program's usage text lists, gives each range and default that the
// settings file offers (itself checked against the program), covers the
// environment, and renders without roff warnings.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>

#include "tests/install/saver_files.h"
#include "tests/install/xml_lite.h"

namespace {

// The page's text with font changes dropped and "\-" made plain dashes.
std::vector<std::string> page_lines(const std::string& name)
{
    std::string text = read_text(source_file("man/" + name + ".6"));
    text = std::regex_replace(text, std::regex(R"(\\f(\[[A-Z]*\]|[BIRP]))"), "");
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

bool names(const std::string& text, const std::string& word)
{
    return std::regex_search(text, std::regex("(^|[^A-Za-z0-9_-])" + word + "($|[^A-Za-z0-9_-])"));
}

// The tagged paragraph (.TP) whose tag names the option: tag and body.
std::string option_paragraph(const std::vector<std::string>& lines, const std::string& option)
{
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind(".TP", 0) != 0 || !names(lines[i + 1], option))
            continue;
        std::string paragraph;
        for (size_t j = i + 1; j < lines.size(); ++j) {
            const std::string& l = lines[j];
            if (j > i + 1 && (l.rfind(".TP", 0) == 0 || l.rfind(".SH", 0) == 0 ||
                              l.rfind(".SS", 0) == 0 || l.rfind(".PP", 0) == 0))
                break;
            paragraph += l + "\n";
        }
        return paragraph;
    }
    return "";
}

class ManPage : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        name = GetParam();
        lines = page_lines(name);
        ASSERT_GT(lines.size(), 20u) << "man/" << name << ".6 is missing or short";
    }
    std::string name;
    std::vector<std::string> lines;
};

class ManPageAndProgram : public SaverTest {};

TEST_P(ManPageAndProgram, DescribesEveryOptionOfTheUsageText)
{
    std::vector<std::string> lines = page_lines(name);
    for (const std::string& option : usage_options(name))
        EXPECT_FALSE(option_paragraph(lines, option).empty())
            << "man/" << name << ".6 has no paragraph for " << option;
}

TEST_P(ManPage, CoversSynopsisEnvironmentKeysAndExitStatus)
{
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    EXPECT_NE(all.find(".TH " + std::string(GetParam()) + " 6"), std::string::npos) << "section 6 title";
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "KEYS",
                                "EXIT STATUS", "SEE ALSO"})
        EXPECT_NE(all.find(std::string(".SH \"") + section + "\""), std::string::npos)
            << "section " << section;
    for (const char* word : {"-window-id", "--root", "--help", "DISPLAY", "XSCREENSAVER_WINDOW",
                             "SIGTERM", "Escape"})
        EXPECT_TRUE(names(all, word)) << word;
}

// The synopsis calls the installed program by the full name in the daemon's
// program directory, and names the link on PATH that runs it by its bare name.
TEST_P(ManPage, SynopsisGivesTheInstalledProgramsFullName)
{
    std::string synopsis;
    bool inside = false;
    for (const std::string& l : lines) {
        if (l.rfind(".SH", 0) == 0)
            inside = l == ".SH \"SYNOPSIS\"";
        else if (inside)
            synopsis += l + "\n";
    }
    EXPECT_EQ(synopsis.rfind(".B /usr/libexec/xscreensaver/" + name + "\n", 0), 0u) << synopsis;
    EXPECT_NE(synopsis.find("/usr/bin/" + name + " ,\n"), std::string::npos) << synopsis;
}

// Each control of the settings file: the page's paragraph for its option
// gives the same bounds and default.
TEST_P(ManPage, GivesTheSettingsFilesRangesAndDefaults)
{
    XmlElement document;
    std::string error;
    ASSERT_TRUE(parse_xml(read_text(source_file("config/" + name + ".xml")), &document, &error)) << error;
    for (const XmlElement* e : descendants(document)) {
        if (e->name != "number")
            continue;
        std::string option = e->get("arg").substr(0, e->get("arg").find(' '));
        std::string paragraph = option_paragraph(lines, option);
        ASSERT_FALSE(paragraph.empty()) << "no paragraph for " << option;
        for (const char* a : {"low", "high", "default"})
            EXPECT_TRUE(names(paragraph, e->get(a)))
                << option << ": the page does not give " << a << " " << e->get(a) << " in\n"
                << paragraph;
    }
}

TEST_P(ManPage, RendersWithoutWarnings)
{
    std::string command = "groff -man -Tutf8 -ww -z '" + source_file("man/" + name + ".6") + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    int status = pclose(pipe);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        GTEST_SKIP() << "groff is not installed (scripts/install-deps.sh installs groff-base)";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "");
}

INSTANTIATE_TEST_SUITE_P(Savers, ManPage, testing::ValuesIn(saver_names()), saver_test_name);
INSTANTIATE_TEST_SUITE_P(Savers, ManPageAndProgram, testing::ValuesIn(saver_names()), saver_test_name);

}  // namespace
