/*
 * Tests a built plugin folder against the sources it comes from: the manifest, the language files,
 * the images, and the copy that an install makes. Most tests read the folder directly and compare
 * it with fixed values or with plugin/actions.json. Others run CMake in a child process, either to
 * try the build's own source checks on altered input and search the error text, or to install into
 * a temporary folder. The paths come from CORVANE_ macros set at compile time, so the folder and
 * the build's pictures must exist before the tests run. The tests share only constants, and what
 * they write goes to temporary folders, so they need no order among themselves.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Common/EPLJSONUtils.h"
#include "base/FileContent.h"
#include "devkit/ChildProcess.h"
#include "devkit/TemporaryFolder.h"
#include "support/CMakeMessage.h"
#include "support/FolderFiles.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFolder = CORVANE_PLUGIN_FOLDER;
// The trailing dot is part of the prefix: an identifier such as com.corvane.remotes.play must not
// pass as one of this plugin's.
const std::string kActionPrefix = "com.corvane.remote.";

/// The file's bytes; a file that cannot be read fails the test.
std::string ReadBytes(const fs::path& path) {
    // The expectation is not fatal, so a failed read still returns an empty string and the caller
    // goes on. Parsing that empty string as JSON then throws, which ends the test.
    const auto bytes = FileContent::Read(path);
    EXPECT_TRUE(bytes) << path << " cannot be read";
    return bytes.value_or("");
}

/// The file parsed as JSON, after checking that it does not start with a byte-order mark.
json ReadJson(const fs::path& path) {
    const std::string bytes = ReadBytes(path);
    // rfind with position 0 can match only at the very start, so it serves as a starts-with test.
    // The check has to look at the raw bytes, because the JSON parser skips a byte-order mark
    // without complaint.
    EXPECT_NE(bytes.rfind("\xEF\xBB\xBF", 0), 0u) << path << " starts with a byte-order mark";
    return json::parse(bytes);
}

/// The PNG image's width and height from its header, or nothing when it is no PNG.
std::optional<std::pair<unsigned, unsigned>> PngSize(const std::string& bytes) {
    // 24 bytes are the 8-byte signature, the 4-byte chunk length, the 4-byte chunk type and two
    // 4-byte numbers. Testing the length first keeps the later reads, which go up to index 23,
    // inside the string.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0) {
        return std::nullopt;
    }
    const auto word = [&bytes](std::size_t at) {
        unsigned value = 0;
        for (std::size_t i = at; i < at + 4; ++i) {
            // PNG stores numbers with the highest byte first: 00 00 01 00 gives 256. Without the
            // cast to unsigned char, a byte of 0x80 or more could be sign-extended and overwrite
            // the higher bits.
            value = value << 8 | static_cast<unsigned char>(bytes[i]);
        }
        return value;
    };
    return std::make_pair(word(16), word(20));
}

/// Expects the plugin folder's `image` (named as the manifest names it) as an SVG of `size`
/// units, or as a PNG of `size` pixels with its @2x twin.
void ExpectImage(const std::string& image, const std::string& format, unsigned size) {
    // Any format other than "svg" is taken as a PNG pair.
    if (format == "svg") {
        const std::string svg = ReadBytes(kFolder / (image + ".svg"));
        EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
        const std::string side = "\"" + std::to_string(size) + "\"";
        // The two attributes must stand next to each other in this order, for example ` width="20"
        // height="20"`. The leading space keeps a longer attribute name such as stroke-width from
        // matching.
        EXPECT_NE(svg.find(" width=" + side + " height=" + side), std::string::npos) << svg;
        return;
    }
    const auto pair = std::make_pair(size, size);
    const auto twice = std::make_pair(2 * size, 2 * size);
    // A file that is missing or no PNG yields an empty optional, which never equals a pair, so the
    // comparison fails rather than passing by accident. For size 72 the twin must measure 144 by
    // 144.
    EXPECT_EQ(PngSize(ReadBytes(kFolder / (image + ".png"))), pair);
    EXPECT_EQ(PngSize(ReadBytes(kFolder / (image + "@2x.png"))), twice);
}

TEST(PluginFolder, ManifestHoldsWhatAHostReads) {
    const json manifest = ReadJson(kFolder / "manifest.json");
    for (const char* member : {"Name", "Author", "Description", "Icon", "Category", "CodePathMac",
                               "CodePathLin", "CodePathWin", "Version"}) {
        SCOPED_TRACE(member);
        // This one has to stop the test: the manifest is const, and operator[] on a const object
        // must not be given a missing key.
        ASSERT_TRUE(manifest.contains(member));
        EXPECT_TRUE(manifest[member].is_string());
        EXPECT_FALSE(manifest[member].get<std::string>().empty());
    }
    EXPECT_EQ(manifest["Version"], CORVANE_VERSION);
    EXPECT_EQ(manifest["SDKVersion"], 2);
    EXPECT_TRUE(manifest["Software"]["MinimumVersion"].is_string());

    // A set makes the order of the entries irrelevant, while the comparison below still fails on a
    // missing or an additional platform.
    std::set<std::string> platforms;
    for (const json& system : manifest["OS"]) {
        platforms.insert(system["Platform"].get<std::string>());
        if (system["Platform"] == "mac") {
            EXPECT_TRUE(system["MinimumVersion"].is_string());
        }
        if (system["Platform"] == "windows") {
            EXPECT_EQ(system["MinimumVersion"], "10");
        }
    }
    EXPECT_EQ(platforms, (std::set<std::string>{"mac", "linux", "windows"}));
    // The Windows build puts the same program, with the name Windows requires, in the folder.
    EXPECT_EQ(manifest["CodePathWin"], manifest["CodePathLin"].get<std::string>() + ".exe");

    // Without this, an empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(manifest["Actions"].empty());
    for (const json& action : manifest["Actions"]) {
        SCOPED_TRACE(action.dump());
        for (const char* member : {"UUID", "Name", "Icon", "Tooltip"}) {
            EXPECT_TRUE(action[member].is_string()) << member;
        }
        EXPECT_EQ(action["UUID"].get<std::string>().rfind(kActionPrefix, 0), 0u);
        // Fatal, since the next line reads the first state.
        ASSERT_FALSE(action["States"].empty());
        EXPECT_TRUE(action["States"][0]["Image"].is_string());
    }
}

TEST(PluginFolder, ManifestNamesFilesThatExist) {
    const json manifest = ReadJson(kFolder / "manifest.json");
    for (const char* codePath : {"CodePathMac", "CodePathLin"}) {
        // The Windows program is not looked up here; the test above only ties its name to the
        // Linux one.
        const fs::path executable = kFolder / manifest[codePath].get<std::string>();
        EXPECT_TRUE(IsExecutableFile(executable)) << executable;
    }
    // Image paths name no extension: the host picks the file and, for a PNG, its @2x twin.
    const struct {
        std::string image;
        const char* format;  // "svg", or "png" for the pair
        unsigned size;       // of the PNG at 1x
    } expected[] = {
        {manifest["Icon"], "png", 256},
        {manifest["CategoryIcon"], "svg", 28},
    };
    // One pair of action icon and key image for each state, so an action with several states has
    // its icon checked once per state.
    std::vector<std::pair<std::string, std::string>> actionImages;
    for (const json& action : manifest["Actions"]) {
        for (const json& state : action["States"]) {
            actionImages.emplace_back(action["Icon"], state["Image"]);
        }
    }
    ASSERT_FALSE(actionImages.empty());
    for (const auto& test : expected) {
        SCOPED_TRACE(test.image);
        ExpectImage(test.image, test.format, test.size);
    }
    for (const auto& [icon, key] : actionImages) {
        SCOPED_TRACE(icon);
        SCOPED_TRACE(key);
        ExpectImage(icon, "svg", 20);
        ExpectImage(key, "png", 72);
        // This compares the names in the manifest, not the contents of the files.
        EXPECT_NE(icon, key) << "the key shows an image of its own";
    }
}

TEST(PluginFolder, ThePictureOfTheImagesInDocsIsTheBuildsOwn) {
    // Comparing inside EXPECT_TRUE keeps the raw bytes of both images out of the failure message,
    // which EXPECT_EQ would print.
    EXPECT_TRUE(ReadBytes(CORVANE_SOURCE_DIR "/docs/plugin-images.png") ==
                ReadBytes(CORVANE_BINARY_DIR "/plugin-images.png"))
        << "docs/plugin-images.png is not what the build draws from plugin/images: copy "
        << CORVANE_BINARY_DIR "/plugin-images.png to docs/";
}

/// Runs one of the build's checks of the plugin folder's sources (cmake -P) with `definitions`;
/// the configure error, unwrapped, empty when the check passes.
std::string SourceCheck(const std::vector<std::string>& definitions) {
    std::vector<std::string> arguments = definitions;
    // The definitions have to come before -P, because CMake passes a script only those -D options
    // that precede it.
    arguments.insert(arguments.end(),
                     {"-P", CORVANE_SOURCE_DIR "/tests/support/check_plugin_source.cmake"});
    ChildProcess run(CORVANE_CMAKE_COMMAND, arguments);
    const auto status = run.WaitForExit(std::chrono::seconds(60));
    EXPECT_TRUE(status) << "cmake did not end";
    // A run that hit the time limit has no status, so it does not equal 0 and counts as a failure.
    // CMake breaks long messages over several lines; unwrapping them lets callers search for a
    // whole phrase.
    return status == 0 ? "" : Unwrapped(run.Stderr());
}

/// The image checks of the build on `file`.
std::string ImageCheck(const char* check, const fs::path& file, unsigned size) {
    // The file's own folder stands in as the project folder, and the caller expects the messages
    // to name the file by its bare name.
    return SourceCheck({"-DPROJECT_SOURCE_DIR=" + file.parent_path().string(),
                        "-DCHECK=" + std::string(check), "-DFILE=" + file.string(),
                        "-DSIZE=" + std::to_string(size)});
}

TEST(PluginFolder, AMissingTextNamesItsAction) {
    json list = json::parse(ReadBytes(CORVANE_SOURCE_DIR "/plugin/actions.json"));
    const TemporaryFolder folder;
    const fs::path file = fs::u8path(folder.Path()) / "actions.json";
    const auto check = [&] {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before CMake reads the file. The lambda captures the list by reference, so each call
        // writes its current state.
        std::ofstream(file) << list.dump(4);
        return SourceCheck({"-DPROJECT_SOURCE_DIR=" CORVANE_SOURCE_DIR, "-DCHECK=actions",
                            "-DFILE=" + file.string(), "-DOUTPUT=" + folder.Path()});
    };
    // Shows that the unaltered list passes, so the error expected below can only come from the
    // erased text.
    ASSERT_EQ(check(), "") << "the list as it is passes";
    // Relies on the order in plugin/actions.json: the action at index 1 must be
    // com.corvane.remote.previous, which the expected message names.
    list["Actions"][1]["Name"].erase("de");
    EXPECT_NE(check().find("plugin/actions.json: cannot read Name/de of the action "
                           "com.corvane.remote.previous"),
              std::string::npos)
        << check();
}

// Any plugin's table names the plugin, and its actions are the plugin's own.
TEST(PluginFolder, TheTableNamesThePluginWhoseActionsItHolds) {
    const json remote = json::parse(ReadBytes(CORVANE_SOURCE_DIR "/plugin/actions.json"));
    const TemporaryFolder folder;
    const fs::path file = fs::u8path(folder.Path()) / "actions.json";
    const auto check = [&](const json& list) {
        std::ofstream(file) << list.dump(4);
        return SourceCheck({"-DPROJECT_SOURCE_DIR=" CORVANE_SOURCE_DIR, "-DCHECK=actions",
                            "-DFILE=" + file.string(), "-DOUTPUT=" + folder.Path()});
    };
    json uncategorized = remote;
    uncategorized.erase("Category");
    // Only the plugin's identifier changes. The actions keep their com.corvane.remote. identifiers
    // and so no longer belong to the plugin.
    json otherPlugin = remote;
    otherPlugin["UUID"] = "com.corvane.other";
    json oneLevel = remote;
    oneLevel["UUID"] = "remote";
    json upperCase = remote;
    upperCase["UUID"] = "com.Corvane.remote";
    json noAuthor = remote;
    noAuthor.erase("Author");
    json namedByObject = remote;
    // A braced list of pairs that start with a string becomes a JSON object, so Name is now {"en":
    // "Corvane Remote"} instead of a text.
    namedByObject["Name"] = {{"en", "Corvane Remote"}};
    const struct {
        const char* name;
        // A reference, so the lists above must outlive the table.
        const json& list;
        const char* error;  // empty: passes
    } cases[] = {
        {"the remote's", remote, ""},
        {"no category", uncategorized, ""},
        {"actions of another plugin", otherPlugin,
         "plugin/actions.json: \"com.corvane.remote.play\" is not com.corvane.other. followed by "
         "lower-case letters, digits and hyphens."},
        {"an identifier of one part", oneLevel,
         "plugin/actions.json: \"remote\" is no plugin identifier"},
        {"an identifier with capitals", upperCase,
         "\"com.Corvane.remote\" is no plugin identifier"},
        {"no author", noAuthor, "plugin/actions.json: cannot read Author"},
        {"a name that is no text", namedByObject, "plugin/actions.json: Name is not a text"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string error = check(test.list);
        // The empty error needs its own branch: searching for an empty string succeeds in any
        // text, so a failing check would look like a pass.
        if (*test.error == '\0') {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find(test.error), std::string::npos) << error;
        }
    }
    // The language files carry the plugin's name from the table.
    ASSERT_EQ(check(uncategorized), "");
    // The loop ends with cases that fail, so the passing run just above is what makes sure the
    // output belongs to a valid table.
    EXPECT_EQ(ReadJson(fs::u8path(folder.Path()) / "de.json")["Name"], "Corvane Remote");
}

TEST(PluginFolder, ImagesOfAnotherSizeOrFormatStopTheConfiguration) {
    const TemporaryFolder folder;
    // The closing half of an SVG. Joined to an opening tag such as the one below it makes a whole
    // file, so a case can vary the root element or the shapes separately.
    const std::string white =
        R"(<g fill="none" stroke="#ffffff" stroke-width="2"><path d="M2 2h10"/></g></svg>)";
    const std::string root20 =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">)";
    const struct {
        const char* name;
        const char* check;
        std::string content;
        // The size the check is told to demand, not the size of the content: the 20-unit icon
        // passes with 20 and fails with 28.
        unsigned size;
        const char* error;  // empty: passes
    } cases[] = {
        {"a white icon", "svg-white", root20 + white, 20, ""},
        {"a white icon of another size", "svg-white", root20 + white, 28,
         "an SVG of 28 units square needs width=\"28\" height=\"28\" viewBox=\"0 0 28 28\""},
        {"a view box of another size", "svg",
         R"(<svg width="20" height="20" viewBox="0 0 24 24">)" + white, 20,
         "an SVG of 20 units square needs"},
        {"no size at all", "svg", "<svg viewBox=\"0 0 20 20\">" + white, 20,
         "an SVG of 20 units square needs"},
        {"a coloured stroke", "svg-white", root20 + R"(<path stroke="#ff0000" d="M2 2h10"/></svg>)",
         20,
         "draws with stroke=\"#ff0000\": the host asks for white strokes on a transparent "
         "background"},
        {"a filled shape", "svg-white", root20 + R"(<rect fill="black"/></svg>)", 20,
         "draws with fill=\"black\""},
        {"a style", "svg-white", root20 + R"(<rect style="fill:red"/></svg>)", 20,
         "draws with style="},
        {"a PNG", "png", ReadBytes(kFolder / "images" / "plugin.png"), 256, ""},
        {"a PNG of another size", "png", ReadBytes(kFolder / "images" / "plugin.png"), 512,
         "is 256×256 pixels, not 512×512"},
        {"no PNG", "png", std::string(24, 'x'), 256, "is no PNG image"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path file = fs::u8path(folder.Path()) / "image";
        // Binary mode keeps the PNG bytes unchanged on platforms that translate line ends. Opening
        // the file also empties it, so nothing of a longer earlier case remains.
        std::ofstream(file, std::ios::binary) << test.content;
        const std::string error = ImageCheck(test.check, file, test.size);
        if (*test.error == '\0') {
            EXPECT_EQ(error, "");
        } else {
            // The file's name is part of the search, so the expected text must follow it directly.
            EXPECT_NE(error.find("image: " + std::string(test.error)), std::string::npos) << error;
        }
    }
}

TEST(PluginFolder, ActionsAreTheListVerbatim) {
    const json list = json::parse(ReadBytes(CORVANE_SOURCE_DIR "/plugin/actions.json"));
    const json manifest = ReadJson(kFolder / "manifest.json");
    // Fatal, because the loop uses the list's indexes on the manifest too. Actions are compared by
    // position, so their order must agree as well.
    ASSERT_EQ(manifest["Actions"].size(), list["Actions"].size());
    for (std::size_t i = 0; i < list["Actions"].size(); ++i) {
        const json& listed = list["Actions"][i];
        const json& action = manifest["Actions"][i];
        EXPECT_EQ(action["UUID"], listed["UUID"]);
        EXPECT_EQ(action["Name"], listed["Name"]["en"]);
        EXPECT_EQ(action["Tooltip"], listed["Tooltip"]["en"]);
    }
}

TEST(PluginFolder, LanguageFilesTranslateEveryAction) {
    const json list = json::parse(ReadBytes(CORVANE_SOURCE_DIR "/plugin/actions.json"));
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        const json texts = ReadJson(kFolder / (std::string(language) + ".json"));
        EXPECT_EQ(texts["Description"], list["Description"][language]);
        ASSERT_TRUE(texts["Localization"].is_object());
        for (const json& listed : list["Actions"]) {
            // A language file holds each text twice: under the action's identifier, and in the
            // Localization table under the English text.
            const json& action = texts[listed["UUID"].get<std::string>()];
            for (const char* member : {"Name", "Tooltip"}) {
                EXPECT_EQ(action[member], listed[member][language]);
                // As the English text is the key, two actions that share one must also share its
                // translation. In en.json each text maps to itself.
                EXPECT_EQ(texts["Localization"][listed[member]["en"].get<std::string>()],
                          listed[member][language]);
            }
        }
    }
    // A literal expectation, unlike those in the loop, which follow whatever the list says.
    EXPECT_EQ(ReadJson(kFolder / "de.json")["Localization"]["Play / Pause"], "Wiedergabe / Pause");
}

// The volume dial has the host's dial form; every other action stays a key.
TEST(PluginFolder, DialActionHasTheHostsDialForm) {
    const json manifest = ReadJson(kFolder / "manifest.json");
    // Counted so that the test fails when the volume action is missing or appears twice; the loop
    // alone would accept both.
    int dials = 0;
    for (const json& action : manifest["Actions"]) {
        SCOPED_TRACE(action.dump());
        if (action["UUID"] != "com.corvane.remote.volume") {
            EXPECT_EQ(action["Controllers"], json::array({"Keypad"}));
            EXPECT_FALSE(action.contains("Encoder"));
            continue;
        }
        ++dials;
        EXPECT_EQ(action["Name"], "Volume");
        EXPECT_EQ(action["Controllers"], json::array({"Encoder"}));
        const json& encoder = action["Encoder"];
        EXPECT_EQ(encoder["layout"], "$X1");
        EXPECT_EQ(encoder["Icon"], "images/actions/volume");
        EXPECT_EQ(encoder["TriggerDescription"],
                  json({{"Rotate", "Volume"}, {"Push", "Mute"}, {"Touch", "Play / Pause"}}));
    }
    EXPECT_EQ(dials, 1);

    const struct {
        const char* language;
        // The German umlaut is written as its two UTF-8 bytes, so the value does not depend on how
        // the compiler reads the source file.
        json triggers;
    } translations[] = {
        {"en", {{"Rotate", "Volume"}, {"Push", "Mute"}, {"Touch", "Play / Pause"}}},
        {"de",
         {{"Rotate", "Lautst\xc3\xa4rke"}, {"Push", "Stumm"}, {"Touch", "Wiedergabe / Pause"}}},
    };
    for (const auto& translation : translations) {
        SCOPED_TRACE(translation.language);
        const json texts = ReadJson(kFolder / (std::string(translation.language) + ".json"));
        EXPECT_EQ(texts["com.corvane.remote.volume"]["Encoder"]["TriggerDescription"],
                  translation.triggers);
        for (const char* trigger : {"Rotate", "Push", "Touch"}) {
            // The English entry must stay first in the table, since it supplies the keys. For
            // Touch in German, the key "Play / Pause" must lead to "Wiedergabe / Pause".
            const std::string english = translations[0].triggers[trigger];
            EXPECT_EQ(texts["Localization"][english], translation.triggers[trigger]) << trigger;
        }
    }
}

// The host's plugins folder gets what a package ships: the executable without its debug
// information and symbols, which stay in the build, where the executable's debug link finds them.
TEST(PluginFolder, InstallCopiesTheFolderWithTheExecutableAsPackaged) {
    const TemporaryFolder folder;
    const fs::path prefix = folder.Path();
    ChildProcess install(CORVANE_CMAKE_COMMAND,
                         {"--install", CORVANE_BINARY_DIR, "--prefix", prefix.string()});
    EXPECT_EQ(install.WaitForExit(std::chrono::seconds(60)), 0) << install.Stderr();

    // The install is expected to create a folder of the same name below the prefix. This needs a
    // plugin folder path without a trailing slash, as filename() would otherwise be empty.
    const fs::path installed = prefix / kFolder.filename();
    EXPECT_EQ(FilesBelow(installed), FilesBelow(kFolder));
    EXPECT_TRUE(IsExecutableFile(installed / "corvane-remote"));
    // The manifest must arrive byte for byte, whereas the executable is expected to differ from
    // the built one.
    EXPECT_EQ(ReadBytes(installed / "manifest.json"), ReadBytes(kFolder / "manifest.json"));

    const auto sections = [](const fs::path& file) {
        // The wide format keeps each section on one line, with its name set off by spaces.
        ChildProcess readelf(CORVANE_READELF, {"--section-headers", "--wide", file.string()});
        EXPECT_EQ(readelf.WaitForExit(std::chrono::seconds(60)), 0) << readelf.Stderr();
        return readelf.Stdout();
    };
    const std::string shipped = sections(installed / "corvane-remote");
    // The spaces around the names make the match exact: " .debug_line " does not match
    // .debug_line_str.
    for (const char* section : {" .debug_info ", " .debug_line ", " .symtab "}) {
        EXPECT_EQ(shipped.find(section), std::string::npos) << section << " in\n" << shipped;
    }
    // This section names the separate file that holds the debug information, which is how a
    // debugger finds it after stripping.
    EXPECT_NE(shipped.find(" .gnu_debuglink "), std::string::npos) << shipped;
    EXPECT_LT(fs::file_size(installed / "corvane-remote"),
              fs::file_size(kFolder / "corvane-remote"));
    // The information taken out of the installed program must still exist in the build folder, or
    // the link would lead to nothing useful.
    const std::string debug = sections(fs::path(CORVANE_BINARY_DIR) / "corvane-remote.debug");
    EXPECT_NE(debug.find(" .debug_info "), std::string::npos) << debug;
}

}  // namespace
