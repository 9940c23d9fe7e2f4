// The demo course shell may only send commands the host knows, spelt exactly.
#include "CommandDispatcher.h"
#include "RecordingMessenger.h"
#include "RecordingReplies.h"
#include "SharedState.h"
#include "ShellCommandObjects.h"
#include "ShellCommands.h"

#include <Settings.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

namespace {

// The commands the host answers, read from the real dispatcher ("debug" the
// shell never sends, so it does not count as known here).
std::set<std::string> hostCommands()
{
    // Recording doubles and in-memory settings let the real dispatcher be built without a host.
    velorix::SharedState state;
    velorix::test::RecordingReplies replies;
    velorix::RecordingMessenger messenger;
    const velorix::MemorySettings settings;
    velorix::CommandDispatcher dispatcher(state, replies, messenger,
                                          velorix::ShellCommandObjects::factory(settings));
    // The names are read only after ShellCommands has been built over the dispatcher. The object
    // lives until the function returns.
    const velorix::ShellCommands commands(dispatcher, velorix::ShellCommandServices());
    std::set<std::string> names;
    for (const QString &name : dispatcher.commandNames())
        if (name != QLatin1String("debug"))
            names.insert(name.toStdString());
    return names;
}

// Computed once during static initialisation, before any test runs.
const std::set<std::string> kHostCommands = hostCommands();

// Removes // and /* */ comments; string literals stay as they are.
std::string withoutComments(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            const size_t start = i;
            for (++i; i < s.size() && s[i] != c; ++i)
                if (s[i] == '\\')
                    ++i;
            out.append(s, start, i - start + 1);
        } else if (s.compare(i, 2, "//") == 0) {
            while (i < s.size() && s[i] != '\n')
                ++i;
            out += '\n';
        } else if (s.compare(i, 2, "/*") == 0) {
            const size_t end = s.find("*/", i + 2);
            i = end == std::string::npos ? s.size() : end + 1;
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::string trimmed(const std::string &s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

bool isIdentifier(const std::string &s)
{
    return std::regex_match(s, std::regex("[A-Za-z_][A-Za-z0-9_]*"));
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Every name the source may send that the host does not know. A call whose
// command is not a literal counts as unknown, unless it is a parameter of
// the type Command, whose values are checked where they are declared.
std::set<std::string> unknownCommands(const std::string &source)
{
    const std::string code = withoutComments(source);
    std::set<std::string> unknown;

    // The optional "] admits the __global__["flash.system.fscommand"](…) form. The capture is the
    // first argument, up to a comma or ")", so names[0] + "x" is taken whole.
    static const std::regex call(R"(fscommand(?:"\])?\s*\(\s*([^,\)]*))");
    for (std::sregex_iterator it(code.begin(), code.end(), call), end; it != end; ++it) {
        const std::string arg = trimmed((*it)[1].str());
        if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"') {
            const std::string name = arg.substr(1, arg.size() - 2);
            if (!kHostCommands.count(name))
                unknown.insert(name);
        } else if (!isIdentifier(arg) || !std::regex_search(code, std::regex("\\b" + arg + R"(\s*:\s*Command\b)"))) {
            unknown.insert(arg.empty() ? "(no command)" : arg);
        }
    }

    // Takes the body of the Command enum up to its first "}" and checks every quoted value
    // assigned in it.
    static const std::regex commandType(R"(enum\s+abstract\s+Command\s*\(\s*String\s*\)[^{]*\{([^}]*)\})");
    static const std::regex value(R"(=\s*"([^"]*)\")");
    for (std::sregex_iterator it(code.begin(), code.end(), commandType), end; it != end; ++it) {
        const std::string body = (*it)[1].str();
        for (std::sregex_iterator v(body.begin(), body.end(), value); v != end; ++v)
            if (!kHostCommands.count((*v)[1].str()))
                unknown.insert((*v)[1].str());
    }

    // A near miss anywhere (wrong case, a blank) is a command that would not match.
    static const std::regex literal(R"("([^"\\]*)\")");
    for (std::sregex_iterator it(code.begin(), code.end(), literal), end; it != end; ++it) {
        const std::string text = (*it)[1].str();
        for (const std::string &known : kHostCommands)
            if (text != known && lower(text).find(lower(known)) != std::string::npos && text.size() <= known.size() + 2)
                unknown.insert(text);
    }
    return unknown;
}

std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One case for each rule of the checker, including a comment that must be ignored and a parameter
// that is not of type Command.
TEST(DemoShellSources, CheckerFindsUnknownAndMisspeltCommands)
{
    const struct {
        const char *source;
        std::set<std::string> unknown;
    } cases[] = {
        {R"(flash.Lib.fscommand("validateUser", a);)", {}},
        {R"(flash.Lib.fscommand("ValidateUser", a);)", {"ValidateUser"}},
        {R"(Lib.fscommand("getUserData");)", {"getUserData"}},
        {R"(Lib.fscommand("save_test_to_html", r);)", {}},
        {R"(var c = "Open_File";)", {"Open_File"}},
        {R"(untyped __global__["flash.system.fscommand"]("addUser ", x);)", {"addUser "}},
        {"// Lib.fscommand(\"bogus\", a);\n/* fscommand(\"other\") */", {}},
        {R"(function send(command:Command, a:String) { flash.Lib.fscommand(command, a); })", {}},
        {R"(function send(name:String, a:String) { flash.Lib.fscommand(name, a); })", {"name"}},
        {R"(flash.Lib.fscommand(names[0] + "x", a);)", {R"(names[0] + "x")"}},
        {R"(enum abstract Command(String) { var A = "askLogin"; var B = "app_Exit"; })", {"app_Exit"}},
        {R"(var s = "APP_EXIT"; var t = "askLogin";)", {"APP_EXIT"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(unknownCommands(c.source), c.unknown) << c.source;
}

TEST(DemoShellSources, SendNoCommandTheHostDoesNotKnow)
{
    const std::filesystem::path root(VELORIX_DEMO_SHELL_SOURCES);
    int files = 0;
    int calls = 0;
    // Every .hx file at any depth under the shell sources is checked.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".hx")
            continue;
        ++files;
        const std::string source = readFile(entry.path());
        EXPECT_EQ(unknownCommands(source), std::set<std::string>{}) << entry.path();
        const std::string code = withoutComments(source);
        // Counts textual calls after removing comments, so a checker that matched nothing cannot
        // pass unnoticed.
        for (size_t at = code.find("fscommand("); at != std::string::npos; at = code.find("fscommand(", at + 1))
            ++calls;
    }
    ASSERT_GT(files, 0) << "no shell sources under " << root;
    // The checker looked at real calls, not at nothing.
    EXPECT_GT(calls, 0);
}

} // namespace
