#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"

/// A temporary folder, removed with everything in it when the object goes away. Its path is
/// the real one (no symbolic links), as the running executable sees it.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed for " + pattern);
        }
        mPath = std::filesystem::canonical(pattern).string();
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return mPath; }

    /// Writes `text` to `relativePath`, creating its folders.
    std::string Write(const std::string& relativePath, const std::string& text) const {
        const std::filesystem::path file = std::filesystem::path(mPath) / relativePath;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }

private:
    std::string mPath;
};

/// The probe executable copied to `relativeFolder` inside a temporary folder, the way a
/// plugin's executable sits in its bundle.
class PluginTree {
public:
    explicit PluginTree(const std::string& relativeFolder = "Name.sdPlugin/Contents/MacOS") {
        const std::filesystem::path folder = std::filesystem::path(mRoot.Path()) / relativeFolder;
        std::filesystem::create_directories(folder);
        mProbe = (folder / "plugin_probe").string();
        std::filesystem::copy_file(PLUGIN_PROBE_PATH, mProbe);
    }

    const TemporaryFolder& Root() const { return mRoot; }
    std::string Path(const std::string& relativePath) const {
        return (std::filesystem::path(mRoot.Path()) / relativePath).string();
    }

    /// Runs the copied probe with `steps` and returns what it printed; raises when the probe
    /// does not exit with status 0 in time.
    std::string Probe(const std::vector<std::string>& steps,
                      const ChildProcess::Options& options = {}) const {
        ChildProcess probe(mProbe, steps, options);
        const auto status = probe.WaitForExit(std::chrono::seconds(10));
        if (status != 0) {
            throw std::runtime_error("probe failed: " + probe.Stderr());
        }
        return probe.Stdout();
    }

private:
    TemporaryFolder mRoot;
    std::string mProbe;
};
