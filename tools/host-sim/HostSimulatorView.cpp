// The host simulator's deck view: what --view and --view-file add to a session.
#include <filesystem>

#include "HostSimulator.h"
#include "PluginLaunch.h"
#include "process/FileContent.h"

// Returns null when neither a view nor a view file is asked for, so code that uses mView must
// first know that one of the two options was set.
std::unique_ptr<DeckView> HostSimulator::ViewOf(const SimOptions& options) {
    if (!options.view && options.viewFile.empty()) {
        return nullptr;
    }
    const std::string folder = PluginLaunch::PluginFolder(
        std::filesystem::absolute(options.pluginPath).lexically_normal());
    // When the manifest yields no content, the view is still built, with empty text in its place.
    return std::make_unique<DeckView>(FileContent::Read(folder + "/manifest.json").value_or(""),
                                      folder, options.viewAssets, options.columns, options.rows);
}

void HostSimulator::ServeView() {
    try {
        const std::string address =
            mView->Serve([this](const ScriptCommand& command) { SendEvents(command, 0); });
        mTranscript.Print(Transcript::kHost, "shows the deck at " + address);
    } catch (const std::system_error& error) {
        Problem(Transcript::kHost, std::string("cannot serve the deck's view: ") + error.what());
    }
}

void HostSimulator::AwaitViewEnd() {
    mTranscript.Print(Transcript::kHost,
                      "the script has run; the view takes presses until its End button ends "
                      "the session");
    // Each round drains both queues without blocking, so messages that no expectation will take
    // don't pile up, then polls for the plugin's exit. An exit is thus noticed about one 20 ms
    // interval later.
    while (!mView->WaitForEnd(kViewCheckInterval)) {
        // The page shows what the plugin sends: nothing here waits for it.
        while (mHost.NextMessage(std::chrono::milliseconds(0))) {
        }
        while (mCompanion && mCompanion->Next(std::chrono::milliseconds(0))) {
        }
        if (mPlugin->WaitForExit(std::chrono::milliseconds(0))) {
            mTranscript.Print(Transcript::kHost, "the plugin has gone: the session ends");
            break;
        }
    }
    // Reached both from the End button and from the plugin's exit, so the page is stopped either
    // way.
    mView->Stop();
}

void HostSimulator::WriteViewFile() {
    // This test also guards mView: a non-empty viewFile means ViewOf built one.
    if (mOptions.viewFile.empty()) {
        return;
    }
    const std::string error = mView->WriteFile(mOptions.viewFile);
    if (error.empty()) {
        mTranscript.Print(
            Transcript::kHost,
            "the deck at the end is drawn in " +
                std::filesystem::absolute(mOptions.viewFile).lexically_normal().string());
    } else {
        Problem(Transcript::kHost, "cannot write the deck's picture: " + error);
    }
}
