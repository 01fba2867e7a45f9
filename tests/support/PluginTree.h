#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "devkit/ChildProcess.h"
#include "devkit/TemporaryFolder.h"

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
