#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

#include "devkit/HostEvents.h"
#include "host-sim/DeckState.h"
#include "host-sim/ScriptParser.h"

/// The simulated deck as a page: keeps what each key shows and the transcript, serves the page
/// on 127.0.0.1 with its live updates, takes presses by hand from it, and writes the deck's end
/// state as one HTML file. Safe to use from several threads.
class DeckView {
public:
    using Hand = std::function<void(const ScriptCommand& command)>;

    /// The deck of `columns` × `rows` keys of the plugin in `pluginFolder`, whose manifest.json
    /// holds `manifest`; the page's own files are in `assets`.
    DeckView(const std::string& manifest, std::string pluginFolder, std::string assets,
             int columns = HostEvents::kColumns, int rows = HostEvents::kRows);
    ~DeckView();

    DeckView(const DeckView&) = delete;
    DeckView& operator=(const DeckView&) = delete;

    /// Starts serving the page at a free port of 127.0.0.1 and returns its address; `hand` gets
    /// each command of a hand on the page, on the server's thread. Raises std::system_error when
    /// it cannot listen.
    std::string Serve(Hand hand);

    /// Takes in a frame the host sent to the plugin.
    void FromHost(const std::string& frame);

    /// Takes in a message from the plugin.
    void FromPlugin(const std::string& message);

    /// Takes in one entry of the transcript, by `who`, as printed.
    void Log(const std::string& who, const std::string& entry);

    /// Waits until the page asks to end the session.
    bool WaitForEnd(std::chrono::milliseconds limit);

    /// Takes no more presses from the page, which goes on showing the deck.
    void Stop();

    /// Writes the deck as it stands to `path` as one HTML file; returns what went wrong, or the
    /// empty string.
    std::string WriteFile(const std::string& path) const;

    /// The bounds of the page's server.
    static constexpr std::size_t kMaxClients = 8;
    static constexpr std::size_t kMaxRequestBytes = 4096;
    static constexpr std::size_t kMaxQueuedBytes = 8 << 20;  ///< per page not keeping up
    static constexpr std::size_t kLogEntries = 1000;         ///< the latest ones are kept
    static constexpr std::size_t kMaxEntryBytes = 16384;     ///< longer entries are cut
    static constexpr std::uintmax_t kMaxImageBytes = 1 << 20;

private:
    using Server = websocketpp::server<websocketpp::config::asio>;

    const std::string mPluginFolder;
    const std::string mAssets;
    mutable std::mutex mMutex;
    std::condition_variable mEndAsked;
    DeckState mDeck;
    std::deque<json> mLog;
    std::size_t mLogLeftOut = 0;
    std::uint64_t mUpdates = 0;  ///< the number of the latest update: a page skips those its
                                 ///< start already holds
    bool mEnded = false;
    Hand mHand;

    Server mServer;
    std::uint16_t mPort = 0;
    std::thread mThread;
    std::set<websocketpp::connection_hdl, std::owner_less<websocketpp::connection_hdl>> mClients;

    void Changed(const std::optional<std::string>& context);
    /// Numbers `update` and sends it to every page; called with mMutex held.
    void Broadcast(json update);
    bool Validate(const websocketpp::connection_hdl& handle);
    void Answer(const websocketpp::connection_hdl& handle);
    void Take(const std::string& request);
    json Start() const;
};
