#pragma once

#include <cstddef>
#include <set>
#include <string>

/// The contexts of the plugin's keys shown right now, within a bound: a host that shows ever
/// new keys and never hides one must not make the plugin grow. A key beyond the bound is not
/// remembered. Such keys come in episodes: one begins with the first key not remembered and
/// ends once the keys remembered are down to half the bound again.
class ShownKeys {
public:
    /// At most this many keys, and this many bytes of their contexts: a host shows some tens of
    /// keys a device, each context some tens of bytes.
    static constexpr std::size_t kKept = 1024;
    static constexpr std::size_t kContextBytes = std::size_t{64} * 1024;

    /// Remembers `context` as shown; true when it is the first key of an episode that is not
    /// remembered (the caller says so once).
    bool Show(const std::string& context);

    /// Remembers `context` as shown as Show does, and says so in the log once an episode
    /// begins; whether the key is remembered.
    bool Admit(const std::string& context);

    /// Forgets `context` (nothing when it is not remembered).
    void Hide(const std::string& context);

    /// The keys remembered as shown.
    const std::set<std::string>& Contexts() const { return mContexts; }

private:
    std::set<std::string> mContexts;
    std::size_t mBytes = 0;
    bool mInEpisode = false;
};
