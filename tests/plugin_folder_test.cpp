#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "ChildProcess.h"
#include "Common/EPLJSONUtils.h"
#include "Common/FileContent.h"
#include "support/FolderFiles.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFolder = CORVANE_PLUGIN_FOLDER;
const std::string kActionPrefix = "com.corvane.remote.";

/// The file's bytes; a file that cannot be read fails the test.
std::string ReadBytes(const fs::path& path) {
    const auto bytes = FileContent::Read(path);
    EXPECT_TRUE(bytes) << path << " cannot be read";
    return bytes.value_or("");
}

/// The file parsed as JSON, after checking that it does not start with a byte-order mark.
json ReadJson(const fs::path& path) {
    const std::string bytes = ReadBytes(path);
    EXPECT_NE(bytes.rfind("\xEF\xBB\xBF", 0), 0u) << path << " starts with a byte-order mark";
    return json::parse(bytes);
}

TEST(PluginFolder, ManifestHoldsWhatAHostReads) {
    const json manifest = ReadJson(kFolder / "manifest.json");
    for (const char* member : {"Name", "Author", "Description", "Icon", "Category", "CodePathMac",
                               "CodePathLin", "CodePathWin", "Version"}) {
        SCOPED_TRACE(member);
        ASSERT_TRUE(manifest.contains(member));
        EXPECT_TRUE(manifest[member].is_string());
        EXPECT_FALSE(manifest[member].get<std::string>().empty());
    }
    EXPECT_EQ(manifest["Version"], CORVANE_VERSION);
    EXPECT_EQ(manifest["SDKVersion"], 2);
    EXPECT_TRUE(manifest["Software"]["MinimumVersion"].is_string());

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

    ASSERT_FALSE(manifest["Actions"].empty());
    for (const json& action : manifest["Actions"]) {
        SCOPED_TRACE(action.dump());
        for (const char* member : {"UUID", "Name", "Icon", "Tooltip"}) {
            EXPECT_TRUE(action[member].is_string()) << member;
        }
        EXPECT_EQ(action["UUID"].get<std::string>().rfind(kActionPrefix, 0), 0u);
        ASSERT_FALSE(action["States"].empty());
        EXPECT_TRUE(action["States"][0]["Image"].is_string());
    }
}

TEST(PluginFolder, ManifestNamesFilesThatExist) {
    const json manifest = ReadJson(kFolder / "manifest.json");
    for (const char* codePath : {"CodePathMac", "CodePathLin"}) {
        const fs::path executable = kFolder / manifest[codePath].get<std::string>();
        EXPECT_TRUE(IsExecutableFile(executable)) << executable;
    }
    // Image paths name no extension: the host picks the file; ours are SVG.
    std::vector<std::string> images = {manifest["Icon"], manifest["CategoryIcon"]};
    for (const json& action : manifest["Actions"]) {
        images.push_back(action["Icon"]);
        for (const json& state : action["States"]) {
            images.push_back(state["Image"]);
        }
    }
    for (const std::string& image : images) {
        SCOPED_TRACE(image);
        EXPECT_EQ(ReadBytes(kFolder / (image + ".svg")).rfind("<svg ", 0), 0u);
    }
}

TEST(PluginFolder, ActionsAreTheListVerbatim) {
    const json list = json::parse(ReadBytes(CORVANE_SOURCE_DIR "/plugin/actions.json"));
    const json manifest = ReadJson(kFolder / "manifest.json");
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
            const json& action = texts[listed["UUID"].get<std::string>()];
            for (const char* member : {"Name", "Tooltip"}) {
                EXPECT_EQ(action[member], listed[member][language]);
                EXPECT_EQ(texts["Localization"][listed[member]["en"].get<std::string>()],
                          listed[member][language]);
            }
        }
    }
    EXPECT_EQ(ReadJson(kFolder / "de.json")["Localization"]["Play / Pause"], "Wiedergabe / Pause");
}

// The volume dial has the host's dial form; every other action stays a key.
TEST(PluginFolder, DialActionHasTheHostsDialForm) {
    const json manifest = ReadJson(kFolder / "manifest.json");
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
            const std::string english = translations[0].triggers[trigger];
            EXPECT_EQ(texts["Localization"][english], translation.triggers[trigger]) << trigger;
        }
    }
}

TEST(PluginFolder, InstallCopiesTheFolderAsItIs) {
    char pattern[] = "/tmp/corvane-install-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path prefix = pattern;
    ChildProcess install(CORVANE_CMAKE_COMMAND,
                         {"--install", CORVANE_BINARY_DIR, "--prefix", prefix.string()});
    EXPECT_EQ(install.WaitForExit(std::chrono::seconds(60)), 0) << install.Stderr();

    const fs::path installed = prefix / kFolder.filename();
    EXPECT_EQ(FilesBelow(installed), FilesBelow(kFolder));
    EXPECT_TRUE(IsExecutableFile(installed / "corvane-remote"));
    EXPECT_EQ(ReadBytes(installed / "manifest.json"), ReadBytes(kFolder / "manifest.json"));
    fs::remove_all(prefix);
}

}  // namespace
