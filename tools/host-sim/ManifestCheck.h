#pragma once

#include <map>
#include <set>
#include <string>

/// What a host would refuse to send to a plugin, judged from its manifest: an event for an
/// action the manifest does not declare, or for a controller (key or dial) the action does not
/// declare, or an application's launch or end that the manifest does not ask to monitor.
class ManifestCheck {
public:
    /// Reads the text of manifest.json; a text that is no manifest declares nothing, and
    /// `Readable` is false.
    explicit ManifestCheck(const std::string& manifest);

    /// True when the text held a manifest with a list of actions.
    bool Readable() const { return mReadable; }

    /// Empty when a host would send `frame`; otherwise what the manifest lacks for it. Frames
    /// that name no action, or an event no action's declaration governs, pass.
    std::string Undeclared(const std::string& frame) const;

private:
    bool mReadable = false;
    std::map<std::string, std::set<std::string>> mControllers;  ///< action → its controllers
    std::set<std::string> mMonitored;  ///< the applications of "ApplicationsToMonitor"
};
