/*
 * Checks how command-line arguments become options, or an exit status with an error text.
 * Arguments are handled from left to right, so a later game folder replaces an earlier one, and
 * the first help request, error or failed import ends the reading. Most tests go through one
 * helper that swaps the real import for a recording fake, so no game files are needed; the value
 * parsers for size, upscaling and seed are also tested directly. The last two tests read the usage
 * text itself, to keep it in step with the parser and its columns aligned.
 */
#include "app/options.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kvr {
namespace {

namespace fs = std::filesystem;

// Records the imports the parser asks for; each yields "<source>-imported",
// or nothing for a source named "bad".
struct FakeImport {
    // Sources in the order they were asked for. Calls add up over several parses until a test
    // clears the list.
    std::vector<std::string> calls;
    // The returned function holds a pointer to this object and writes to its list, so the object
    // must outlive every parse that uses it.
    ImportStep step() {
        return [this](const fs::path& source) {
            calls.push_back(source.string());
            // An empty path is how the step reports a failed import.
            return source == "bad" ? fs::path() : fs::path(source.string() + "-imported");
        };
    }
};

// Parses with a chosen value for the game folder's environment variable, where null means unset.
// Tests that do not look at imports can leave the last argument out.
CommandLine parse(std::vector<std::string> args, const char* env = nullptr, FakeImport* imports = nullptr) {
    // A named local rather than a temporary inside a branch, so the step's pointer stays valid
    // during the call.
    FakeImport unused;
    return parse_command_line(args, env, (imports ? imports : &unused)->step());
}

TEST(OptionsTest, DefaultsWithoutArguments) {
    const CommandLine cl = parse({});
    // The exit status is optional: no value means that the program goes on, which is different
    // from a status of 0.
    EXPECT_FALSE(cl.exit_status);
    EXPECT_FALSE(cl.check);
    const Options& o = cl.options;
    EXPECT_TRUE(o.game.empty() && o.data.empty() && o.save.empty() && o.script.empty() && o.shots.empty());
    EXPECT_FALSE(o.fixed_step || o.mute || o.fullscreen || o.framegen);
    EXPECT_EQ(o.renderer, "auto");
    EXPECT_TRUE(o.rt);
    EXPECT_TRUE(o.enhanced);
    // -1 is the value of "off"; 0 already means "native".
    EXPECT_EQ(o.fsr, -1);
    EXPECT_EQ(o.width, 1024);
    EXPECT_EQ(o.height, 768);
    EXPECT_EQ(o.seed, 0u);
}

TEST(OptionsTest, EveryOptionSetsItsField) {
    // Each value differs from the default checked above, so an option that was read but not stored
    // would show. The two "no" options are needed for the same reason, as their fields start out
    // true.
    const CommandLine cl = parse({"--game", "g", "--data", "d", "--check", "--save", "s", "--fullscreen", "--size",
                                  "640x480", "--mute", "--renderer", "gl", "--no-rt", "--fsr", "ultra", "--framegen",
                                  "--no-enhanced", "--script", "t.txt", "--shots", "shots", "--fixed-step", "--seed",
                                  "77"});
    ASSERT_FALSE(cl.exit_status);
    EXPECT_TRUE(cl.check);
    const Options& o = cl.options;
    EXPECT_EQ(o.game, "g");
    EXPECT_EQ(o.data, "d");
    EXPECT_EQ(o.save, "s");
    EXPECT_EQ(o.script, "t.txt");
    EXPECT_EQ(o.shots, "shots");
    EXPECT_TRUE(o.fullscreen && o.mute && o.framegen && o.fixed_step);
    EXPECT_FALSE(o.rt || o.enhanced);
    EXPECT_EQ(o.renderer, "gl");
    // "ultra" is the last of the modes, which count up from "native" at 0.
    EXPECT_EQ(o.fsr, 4);
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 480);
    EXPECT_EQ(o.seed, 77u);
}

// The environment gives the starting value, and each --game or --import then overwrites it in the
// order of the arguments.
TEST(OptionsTest, GameFolderFromEnvironmentOptionsAndImportLeftToRight) {
    EXPECT_EQ(parse({}, "/env/game").options.game, "/env/game");
    // An empty variable leaves the folder empty, as if it were unset.
    EXPECT_EQ(parse({}, "").options.game, "");
    EXPECT_EQ(parse({"--game", "a"}, "/env/game").options.game, "a");
    EXPECT_EQ(parse({"--game", "a", "--game", "b"}).options.game, "b");
    FakeImport imports;
    // The import still runs although --game replaces its result, which is why "cd" appears in the
    // recorded calls below.
    EXPECT_EQ(parse({"--import", "cd", "--game", "b"}, nullptr, &imports).options.game, "b");
    EXPECT_EQ(parse({"--game", "b", "--import", "cd.rar"}, nullptr, &imports).options.game, "cd.rar-imported");
    EXPECT_EQ(imports.calls, (std::vector<std::string>{"cd", "cd.rar"}));
    // A value is taken whatever it looks like.
    EXPECT_EQ(parse({"--game", "--check"}).options.game, "--check");
    // The word after --game was used up as its value, so it must not act as an option too.
    EXPECT_FALSE(parse({"--game", "--check"}).check);
    EXPECT_EQ(parse({"--renderer", "metal"}).options.renderer, "metal");
    // An empty data folder is accepted, unlike an empty game folder or script.
    EXPECT_EQ(parse({"--data", ""}).options.data, "");
}

TEST(OptionsTest, ImportIsCarriedOutWhenReadAndItsFailureEndsTheRun) {
    FakeImport imports;
    // Help stops the reading at once: "cd" comes before it and is imported, "later" is not.
    CommandLine cl = parse({"--import", "cd", "-h", "--import", "later"}, nullptr, &imports);
    EXPECT_EQ(imports.calls, std::vector<std::string>{"cd"});
    EXPECT_EQ(cl.exit_status, 0);
    EXPECT_TRUE(cl.usage);

    // Without this the "cd" from the first parse would still be in the list.
    imports.calls.clear();
    // The failed import ends the run before --bogus is reached, so no unknown-option text appears.
    // The parser adds no message of its own and leaves only status 2.
    cl = parse({"--import", "bad", "--bogus", "--import", "later"}, nullptr, &imports);
    EXPECT_EQ(imports.calls, std::vector<std::string>{"bad"});
    EXPECT_EQ(cl.exit_status, 2);
    EXPECT_EQ(cl.error, "");
    EXPECT_FALSE(cl.usage);
}

// Whichever of help and error comes first decides the status, as the two orders of --help and
// --bogus show. Unknown options and bad values ask for the usage text as well, while a missing
// value gives just its one line. Control characters in an argument are written out as visible
// escapes, so they cannot act on the terminal.
TEST(OptionsTest, HelpAndErrorsEndTheRunWithTheirStatusAndTexts) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string error;
        bool usage;
    };
    const Case cases[] = {
        {{"-h"}, 0, "", true},
        {{"--help", "--bogus"}, 0, "", true},
        {{"--bogus", "--help"}, 2, "unknown option --bogus\n", true},
        {{"/some/folder"}, 2, "unknown option /some/folder\n", true},
        {{"--Check"}, 2, "unknown option --Check\n", true},
        {{"--game"}, 2, "--game needs a value\n", false},
        {{"--check", "--import"}, 2, "--import needs a value\n", false},
        {{"--data"}, 2, "--data needs a value\n", false},
        {{"--save"}, 2, "--save needs a value\n", false},
        {{"--size"}, 2, "--size needs a value\n", false},
        {{"--renderer"}, 2, "--renderer needs a value\n", false},
        {{"--fsr"}, 2, "--fsr needs a value\n", false},
        {{"--script"}, 2, "--script needs a value\n", false},
        {{"--shots"}, 2, "--shots needs a value\n", false},
        {{"--seed"}, 2, "--seed needs a value\n", false},
        {{"--size", "800X600"}, 2, "bad value for --size: '800X600' (WxH, each from 1 to 16384)\n", true},
        {{"--fsr", "Quality"}, 2,
         "bad value for --fsr: 'Quality' (off, native, quality, balanced, performance or ultra)\n", true},
        {{"--seed", "abc"}, 2, "bad value for --seed: 'abc' (a whole number from 0 to 4294967295)\n", true},
        {{"--bo\x1b[2Jgus"}, 2, "unknown option --bo\\x1b[2Jgus\n", true},
    };
    for (const Case& c : cases) {
        // The failing case is named by its first argument, since the table has no descriptions.
        SCOPED_TRACE(c.args.front());
        const CommandLine cl = parse(c.args);
        EXPECT_EQ(cl.exit_status, c.status);
        EXPECT_EQ(cl.error, c.error);
        EXPECT_EQ(cl.usage, c.usage);
    }
}

// The form is digits, a small "x" and digits, with nothing around them, and each side runs from 1
// to 16384. Leading zeros are allowed, so 0800 is 800. Numbers too long for an int, such as
// 99999999999, must be refused and not wrap into the range.
TEST(OptionsTest, SizeValues) {
    using Size = std::optional<std::pair<int, int>>;
    const std::pair<const char*, Size> cases[] = {
        {"800x600", Size({800, 600})},
        {"1x1", Size({1, 1})},
        {"16384x16384", Size({16384, 16384})},
        {"0800x0600", Size({800, 600})},
        // Anything before, between or after the numbers.
        {"800x600px", std::nullopt},
        {"800x600junk", std::nullopt},
        {" 800x600", std::nullopt},
        {"800x 600", std::nullopt},
        {"800 x600", std::nullopt},
        {"+8x6", std::nullopt},
        {"800X600", std::nullopt},
        {"800", std::nullopt},
        {"x600", std::nullopt},
        {"800x", std::nullopt},
        {"800x600x400", std::nullopt},
        {"", std::nullopt},
        // Zero, negative and absurd sizes.
        {"0x0", std::nullopt},
        {"800x0", std::nullopt},
        {"-5x-5", std::nullopt},
        {"8x-6", std::nullopt},
        {"16385x600", std::nullopt},
        {"2147483647x2147483647", std::nullopt},
        {"99999999999x600", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_size(text), expected) << '"' << text << '"';
}

// Only the exact lower-case words count; the mode's number, as in "2", is not accepted in their
// place.
TEST(OptionsTest, FsrValues) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"off", -1},     {"native", 0},   {"quality", 1},          {"balanced", 2}, {"performance", 3},
        {"ultra", 4},    {"Quality", {}}, {"", {}},                {"ultra ", {}},  {"2", {}},
    };
    // "off" is a valid answer of -1, so refusal needs the separate empty result.
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_fsr(text), expected) << '"' << text << '"';
    EXPECT_EQ(parse({"--fsr", "off"}).options.fsr, -1);
}

// The limit is 2^32 - 1 = 4294967295. The values just above it and around 2^64 are there because
// wrapping would turn 4294967296 or 18446744073709551616 into a valid-looking 0. A sign is refused
// even in "-0", since -1 read as unsigned would become the largest seed.
TEST(OptionsTest, SeedValuesAreWholeNumbersOf32Bits) {
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"0", 0u},
        {"77", 77u},
        {"007", 7u},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"-1", std::nullopt},
        {"-0", std::nullopt},
        {"+42", std::nullopt},
        {"12abc", std::nullopt},
        {" 7", std::nullopt},
        {"7 ", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_seed(text), expected) << '"' << text << '"';
}

// The message must quote the value as given, blanks included, so that ' 7' can be told from '7'. A
// line break inside it is shown as a backslash and an n, which keeps the message on one line.
TEST(OptionsTest, RefusedValuesNameTheOptionAndTheValue) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--seed", "4294967296"}, "--seed: '4294967296'"},
        {{"--seed", "-1"}, "--seed: '-1'"},
        {{"--seed", ""}, "--seed: ''"},
        {{"--seed", "12abc"}, "--seed: '12abc'"},
        {{"--seed", " 7"}, "--seed: ' 7'"},
        {{"--size", "abc"}, "--size: 'abc'"},
        {{"--size", "800x600junk"}, "--size: '800x600junk'"},
        {{"--size", "-5x-5"}, "--size: '-5x-5'"},
        {{"--size", "0x0"}, "--size: '0x0'"},
        {{"--size", "2147483647x2147483647"}, "--size: '2147483647x2147483647'"},
        {{"--fsr", "bogus"}, "--fsr: 'bogus'"},
        {{"--fsr", "q\nx"}, "--fsr: 'q\\nx'"},
        // An empty folder or script would read as none given: the folder
        // search instead of the folder named, a run without its script.
        {{"--game", ""}, "--game: ''"},
        {{"--script", ""}, "--script: ''"},
    };
    for (const auto& [args, named] : cases) {
        SCOPED_TRACE(args[1]);
        const CommandLine cl = parse(args);
        EXPECT_EQ(cl.exit_status, 2);
        EXPECT_TRUE(cl.usage);
        // Only the start and the end are compared here; the hint in brackets about allowed values
        // is left open.
        EXPECT_TRUE(cl.error.starts_with("bad value for " + named + " (")) << cl.error;
        EXPECT_TRUE(cl.error.ends_with(")\n")) << cl.error;
    }
    // Any other renderer text still means "auto" later on.
    EXPECT_FALSE(parse({"--renderer", "bogus"}).exit_status);
}

// Takes the option names from the usage text and parses each one, so an option that is described
// there but unknown to the parser fails.
TEST(OptionsTest, EveryOptionOfTheUsageTextIsRead) {
    const std::string& usage = usage_text();
    std::size_t options = 0;
    // Each turn handles one line up to its line break; the assignment in the condition also ends
    // the loop when none is left.
    for (std::size_t start = 0, end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = usage.substr(start, end - start);
        if (!line.starts_with("  --")) continue;
        const std::string name = line.substr(2, line.find(' ', 2) - 2);
        // One blank after the name means that a placeholder for a value follows; two or more mean
        // that the description comes next. In "  --game X" the name has 6 characters, so index 8
        // is a blank and index 9 is not.
        const bool takes_value = line[2 + name.size()] == ' ' && line[3 + name.size()] != ' ';
        std::vector<std::string> args = {name};
        // Size, upscaling mode and seed are checked while parsing and need a valid sample. The
        // others take any text that is not empty, and the fake import succeeds for "x".
        if (takes_value) args.push_back(name == "--size" ? "640x480" : name == "--fsr" ? "off" : name == "--seed" ? "1" : "x");
        SCOPED_TRACE(name);
        EXPECT_FALSE(parse(args).exit_status);
        // Without its value it says so.
        if (takes_value) {
            EXPECT_EQ(parse({name}).error, name + " needs a value\n");
        }
        ++options;
    }
    // Fails if lines stop matching the pattern, which would otherwise let the loop pass without
    // testing them.
    EXPECT_EQ(options, 16u);
}

TEST(OptionsTest, UsageTextLinesLineUpTheirDescriptions) {
    const std::string& usage = usage_text();
    // The final line break matters: the loop counts line breaks, so an unfinished last line would
    // be skipped.
    ASSERT_TRUE(usage.ends_with("is not given.\n"));
    std::size_t lines = 0, start = 0;
    for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1, ++lines) {
        const std::string line = usage.substr(start, end - start);
        if (line.starts_with("  --")) {
            // Guards the two index reads below, which need at least 20 characters.
            ASSERT_GT(line.size(), 19u) << line;
            // Descriptions start at index 19, with a blank before them. An option and placeholder
            // that are too long would run into index 18.
            EXPECT_EQ(line[18], ' ') << line;
            EXPECT_NE(line[19], ' ') << line;
        }
    }
    // Counts every line, so the 16 option lines leave two others.
    EXPECT_EQ(lines, 18u);
}

}  // namespace
}  // namespace kvr
