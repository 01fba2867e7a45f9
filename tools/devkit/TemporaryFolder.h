#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

/// A temporary folder, removed with everything in it when the object goes away. Its path is
/// the real one (no symbolic links), as the running executable sees it, in UTF-8.
class TemporaryFolder {
public:
    TemporaryFolder() {
        namespace fs = std::filesystem;
        const fs::path base = fs::temp_directory_path();
        std::random_device random;
        // create_directory fails on a name that exists: the folder is ours alone.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const fs::path candidate = base / ("corvane-" + std::to_string(random()));
            if (fs::create_directory(candidate)) {
                mPath = fs::canonical(candidate).u8string();
                return;
            }
        }
        throw std::runtime_error("no new temporary folder in " + base.u8string());
    }
    ~TemporaryFolder() {
        if (!mKept) {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::u8path(mPath), ignored);
        }
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return mPath; }

    /// Leaves the folder and what it holds in place when the object goes away.
    void Keep() { mKept = true; }

    /// Writes `text` to `relativePath` (UTF-8), creating its folders.
    std::string Write(const std::string& relativePath, const std::string& text) const {
        const std::filesystem::path file =
            std::filesystem::u8path(mPath) / std::filesystem::u8path(relativePath);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file.u8string();
    }

private:
    std::string mPath;
    bool mKept = false;
};
