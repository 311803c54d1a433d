// The README and the pages under docs/ name options, environment variables,
// session directives, the loopback server's switches and files of the tree.
// These tests hold each of those lists against the code, both ways, so that
// a new option or directive without its line (or a line whose option is
// gone) fails the test run instead of leaving the pages wrong.
#include "Session.h"

#include "testing/LogCapture.h"
#include "testing/TestPaths.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const std::filesystem::path kRoot = zyr_test::sourceRoot();

std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The lines of the section under the heading `heading` ("## Options"), up
// to the next heading of that level or a higher one (not counting lines of
// fenced code, where '#' starts a shell comment). None when it is missing.
std::vector<std::string> section(const std::string& text, const std::string& heading)
{
    const size_t level = heading.find_first_not_of('#');
    std::vector<std::string> out;
    bool inside = false;
    bool fenced = false;
    for (const std::string& line : lines(text))
    {
        if (line.rfind("```", 0) == 0)
            fenced = !fenced;
        const size_t hashes = line.find_first_not_of('#');
        const bool isHeading =
            !fenced && hashes != std::string::npos && hashes > 0 && hashes <= level && line[hashes] == ' ';
        if (isHeading && inside)
            break;
        if (isHeading && line == heading)
            inside = true;
        else if (inside)
            out.push_back(line);
    }
    return out;
}

// The cells of a table row "| a | b |"; none for a line that is not a row
// or is the row of dashes under the header.
std::vector<std::string> cells(const std::string& line)
{
    if (line.empty() || line[0] != '|' || line.find_first_not_of("|-: ") == std::string::npos)
        return {};
    std::vector<std::string> out;
    size_t start = 1;
    for (size_t bar = line.find('|', start); bar != std::string::npos; bar = line.find('|', start))
    {
        out.push_back(line.substr(start, bar - start));
        start = bar + 1;
    }
    return out;
}

// The texts between backticks in a cell, in order.
std::vector<std::string> codeSpans(const std::string& cell)
{
    std::vector<std::string> out;
    for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open))
    {
        const size_t close = cell.find('`', open + 1);
        if (close == std::string::npos)
            break;
        out.push_back(cell.substr(open + 1, close - open - 1));
        open = close + 1;
    }
    return out;
}

std::string firstWord(const std::string& text)
{
    std::istringstream in(text);
    std::string word;
    in >> word;
    return word;
}

// The first word of every code span in the first cell of the section's
// table rows (the header row has none).
std::set<std::string> firstColumnNames(const std::vector<std::string>& sectionLines)
{
    std::set<std::string> out;
    for (const std::string& line : sectionLines)
    {
        const std::vector<std::string> row = cells(line);
        if (row.empty())
            continue;
        for (const std::string& span : codeSpans(row[0]))
            out.insert(firstWord(span));
    }
    return out;
}

std::set<std::string> matches(const std::string& text, const std::regex& pattern, int group = 1)
{
    std::set<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        out.insert((*it)[group].str());
    return out;
}

std::string joined(const std::set<std::string>& words)
{
    std::string out;
    for (const std::string& word : words)
        out += (out.empty() ? "" : " ") + word;
    return out.empty() ? "(none)" : out;
}

// What is in `a` and not in `b`.
std::set<std::string> without(const std::set<std::string>& a, const std::set<std::string>& b)
{
    std::set<std::string> out;
    for (const std::string& word : a)
        if (!b.count(word))
            out.insert(word);
    return out;
}

// The standard output of a command and its exit status.
std::string runCommand(const std::string& command, int& status)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
    {
        status = -1;
        return out;
    }
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, got);
    const int raw = pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

bool isEnvironmentName(const std::string& word)
{
    return std::regex_match(word, std::regex("[A-Z][A-Z0-9_]*"));
}

// The README's "Options" section: the options of qor (first words that
// start with '-') and the environment variables (NAME or NAME=VALUE).
struct ReadmeOptions
{
    std::set<std::string> options;
    std::set<std::string> environment;
};

ReadmeOptions readmeOptions()
{
    ReadmeOptions out;
    for (const std::string& name : firstColumnNames(section(readText(kRoot / "README.md"), "## Options")))
    {
        const std::string bare = name.substr(0, name.find('='));
        if (!name.empty() && name[0] == '-')
            out.options.insert(bare);
        else if (isEnvironmentName(bare))
            out.environment.insert(bare);
    }
    return out;
}

TEST(DocsDriftTest, TheReadmeOptionsTableNamesEveryOptionOfQorHelpAndNoOther)
{
    int status = 0;
    const std::string help = runCommand(std::string("'") + QOR_PROGRAM + "' --help", status);
    ASSERT_EQ(status, 0) << help;
    // The options the help explains; the help's own options it does not list.
    std::set<std::string> helpOptions = matches(help, std::regex(R"((^|[\s\[(])(--[a-z][a-z-]*))"), 2);
    ASSERT_GE(helpOptions.size(), 5u) << "the help no longer reads as expected:\n" << help;
    helpOptions.insert({"--help", "-h"});

    const ReadmeOptions readme = readmeOptions();
    EXPECT_EQ(without(helpOptions, readme.options), std::set<std::string>{})
        << "options of `qor --help` missing from the README's options table: "
        << joined(without(helpOptions, readme.options));
    EXPECT_EQ(without(readme.options, helpOptions), std::set<std::string>{})
        << "options in the README's options table that `qor --help` does not know: "
        << joined(without(readme.options, helpOptions));
}

TEST(DocsDriftTest, TheReadmeNamesTheEnvironmentTheProgramAndTheScriptsRead)
{
    int status = 0;
    const std::string help = runCommand(std::string("'") + QOR_PROGRAM + "' --help", status);
    ASSERT_EQ(status, 0) << help;
    const std::string scripts = readText(kRoot / "scripts/run.sh") + readText(kRoot / "scripts/play_session.sh");
    // What the scripts read: ${NAME:-...}, ${NAME:+...}, ${NAME}.
    const std::set<std::string> read = matches(scripts, std::regex(R"(\$\{([A-Z][A-Z0-9_]*)[:}])"));
    ASSERT_FALSE(read.empty());

    const ReadmeOptions readme = readmeOptions();
    EXPECT_EQ(without(read, readme.environment), std::set<std::string>{})
        << "variables scripts/run.sh or scripts/play_session.sh read that the README's options table leaves out: "
        << joined(without(read, readme.environment));
    // Each one the README names is read by the scripts or named by the help.
    const std::set<std::string> helpNames = matches(help, std::regex(R"(\$([A-Z][A-Z0-9_]*))"));
    std::set<std::string> known = read;
    known.insert(helpNames.begin(), helpNames.end());
    EXPECT_EQ(without(readme.environment, known), std::set<std::string>{})
        << "variables in the README's options table that neither the scripts nor `qor --help` read: "
        << joined(without(readme.environment, known));
}

// A directive the reader knows is one whose line is not skipped as an
// unknown directive: a known one with no arguments is refused for its
// arguments instead.
bool readerKnows(const std::string& word)
{
    zyr_test::LogCapture log;
    qor::Session session;
    qor::readSession(word + "\n", "probe.session", session);
    return !log.contains("unknown directive");
}

// The directives of the session reader: every word of the reader's sources
// written as a string literal that the reader takes as a directive.
std::set<std::string> readerDirectives()
{
    std::string sources;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kRoot / "sources/ios/app", error))
    {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Session", 0) == 0 && name.find("_test") == std::string::npos)
            sources += readText(entry.path());
    }
    std::set<std::string> out;
    for (const std::string& word : matches(sources, std::regex(R"re("([a-z][a-z0-9_]*)")re")))
        if (readerKnows(word))
            out.insert(word);
    return out;
}

const std::vector<std::string>& directiveRows()
{
    static const std::vector<std::string> rows = section(readText(kRoot / "docs/sessions.md"), "## Directives");
    return rows;
}

TEST(DocsDriftTest, TheSessionsPageListsEveryDirectiveOfTheSessionReaderAndNoOther)
{
    // The probe itself: an unknown word is refused as one, a known one is not.
    ASSERT_FALSE(readerKnows("no_such_directive"));
    ASSERT_TRUE(readerKnows("frames"));

    const std::set<std::string> reader = readerDirectives();
    const std::set<std::string> page = firstColumnNames(directiveRows());
    ASSERT_FALSE(page.empty()) << "docs/sessions.md has no table under \"## Directives\"";
    EXPECT_EQ(without(reader, page), std::set<std::string>{})
        << "directives of the session reader missing from docs/sessions.md: " << joined(without(reader, page));
    EXPECT_EQ(without(page, reader), std::set<std::string>{})
        << "directives in docs/sessions.md that the session reader skips as unknown: " << joined(without(page, reader));
}

TEST(DocsDriftTest, EveryExampleLineOfTheSessionsPageReadsWithoutAWarning)
{
    ASSERT_FALSE(firstColumnNames(directiveRows()).empty()) << "docs/sessions.md has no table under \"## Directives\"";
    size_t examples = 0;
    for (const std::string& line : directiveRows())
    {
        const std::vector<std::string> row = cells(line);
        if (row.size() < 2 || codeSpans(row[0]).empty())
            continue;
        const std::string directive = firstWord(codeSpans(row[0])[0]);
        for (const std::string& example : codeSpans(row[1]))
        {
            ++examples;
            EXPECT_EQ(firstWord(example), directive) << "the example '" << example << "' is not one of " << directive;
            zyr_test::LogCapture log;
            qor::Session session;
            EXPECT_EQ(qor::readSession(example + "\n", "example.session", session), 0u) << example;
            EXPECT_EQ(log.text(), "") << example;
        }
    }
    EXPECT_GE(examples, firstColumnNames(directiveRows()).size()) << "every directive has an example";
}

TEST(DocsDriftTest, TheSessionsPageListsEverySwitchOfTheLoopbackServerAndNoOther)
{
    std::string sources;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kRoot / "tools/gameserver", error))
        if (entry.path().extension() == ".cpp")
            sources += readText(entry.path());
    // The scenario readers compare the line's first word with each switch.
    const std::set<std::string> server = matches(sources, std::regex(R"re(word\s*[!=]=\s*"([a-z][a-z0-9_]*)")re"));
    ASSERT_FALSE(server.empty());
    const std::set<std::string> page =
        firstColumnNames(section(readText(kRoot / "docs/sessions.md"), "## The loopback server's switches"));
    EXPECT_EQ(without(server, page), std::set<std::string>{})
        << "switches of tools/gameserver missing from docs/sessions.md: " << joined(without(server, page));
    EXPECT_EQ(without(page, server), std::set<std::string>{})
        << "switches in docs/sessions.md that tools/gameserver does not read: " << joined(without(page, server));
}

TEST(DocsDriftTest, EveryPathTheReadmeAndThePagesNameExists)
{
    std::vector<std::filesystem::path> pages = {kRoot / "README.md"};
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kRoot / "docs", error))
        if (entry.path().extension() == ".md")
            pages.push_back(entry.path());
    ASSERT_FALSE(error) << "docs/: " << error.message();
    // A code span whose first word starts with a folder of the tree names a
    // file or folder of it; one with a placeholder or a pattern is not a path.
    const std::regex treePath(
        R"((ZyrEngine|platform|sources|tools|scripts|data|fuzz|bench|tests|docs|cmake)(/[^\s]*)?)");
    size_t paths = 0;
    for (const std::filesystem::path& page : pages)
        for (const std::string& line : lines(readText(page)))
            for (const std::string& span : codeSpans(line))
            {
                std::string word = firstWord(span);
                if (!std::regex_match(word, treePath) || word.find_first_of("<>*{}$[]") != std::string::npos ||
                    word.find('/') == std::string::npos)
                    continue;
                ++paths;
                EXPECT_TRUE(std::filesystem::exists(kRoot / word))
                    << page.filename() << " names `" << word << "`, which is not in the tree";
            }
    EXPECT_GE(paths, 10u);
}
}  // namespace
