/*
 * Keeps a simulated deck and its transcript, and passes their changes on to browser pages. Host
 * frames, plugin messages and log entries come in under mMutex, change mDeck or mLog, and leave
 * through Broadcast as numbered updates. A page that connects first gets Start, a snapshot with
 * the number of the latest update it holds, and then the updates that follow. The server's thread
 * runs the handlers and is the one place where mClients is touched, which is why updates are
 * posted to it. WriteFile makes its document from the same snapshot and needs no running server.
 */
#include "host-sim/DeckView.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "base/FileContent.h"
#include "devkit/HostEvents.h"
#include "host-sim/ViewFile.h"
#include "host-sim/ViewRequest.h"

namespace {

/// A manifest names its images without their ending: the host takes the first that exists.
constexpr const char* kImageSuffixes[] = {"", "@2x.png", ".png", ".svg", nullptr};
// The page's own files are asked for by their full names, so the empty ending is the only one to
// try.
constexpr const char* kExactName[] = {"", nullptr};

/// The page's own files may fetch and connect to the view only; a plugin's file runs nothing
/// even when opened on its own (an SVG image may hold a script).
constexpr const char* kPagePolicy =
    "default-src 'self'; img-src 'self' data:; connect-src 'self'; frame-ancestors 'none'";
constexpr const char* kPluginFilePolicy = "default-src 'none'; style-src 'unsafe-inline'; sandbox";

}  // namespace

// Opens no socket and starts no thread: until Serve is called the view just gathers state, which
// is enough for WriteFile.
DeckView::DeckView(const std::string& manifest, std::string pluginFolder, std::string assets,
                   int columns, int rows)
    : mPluginFolder(std::move(pluginFolder)),
      mAssets(std::move(assets)),
      mDeck(manifest, columns, rows, HostEvents::kDials) {}

// The thread is joinable only once Serve has started it. Stopping the server makes run() return,
// and the join keeps the members alive until the last handler has finished with them.
DeckView::~DeckView() {
    if (mThread.joinable()) {
        mServer.stop();
        mThread.join();
    }
}

std::string DeckView::Serve(Hand hand) {
    // Stored before the thread starts, so that Take can read it there without the lock.
    mHand = std::move(hand);
    // Switches off websocketpp's own log output, for connections and errors alike.
    mServer.clear_access_channels(websocketpp::log::alevel::all);
    mServer.clear_error_channels(websocketpp::log::elevel::all);
    mServer.init_asio();
    mServer.set_max_message_size(kMaxRequestBytes);
    mServer.set_max_http_body_size(kMaxRequestBytes);
    using Handle = websocketpp::connection_hdl;
    mServer.set_http_handler([this](const Handle& handle) { Answer(handle); });
    mServer.set_validate_handler([this](const Handle& handle) { return Validate(handle); });
    mServer.set_open_handler([this](const Handle& handle) {
        mClients.insert(handle);
        std::string start;
        {
            // The snapshot and its update number are taken under one lock and so agree. With
            // number 7, the deck holds updates 1 to 7; number 8 is posted to this same thread,
            // runs after this handler and reaches the page after its start.
            std::lock_guard<std::mutex> lock(mMutex);
            // Text from a plugin may be invalid UTF-8, on which dump would throw by default; here
            // the bad bytes are replaced.
            start = Start().dump(-1, ' ', false, json::error_handler_t::replace);
        }
        websocketpp::lib::error_code ignored;
        mServer.send(handle, start, websocketpp::frame::opcode::text, ignored);
    });
    mServer.set_close_handler([this](const Handle& handle) { mClients.erase(handle); });
    mServer.set_fail_handler([this](const Handle& handle) { mClients.erase(handle); });
    mServer.set_message_handler([this](const Handle&, const Server::message_ptr& message) {
        Take(message->get_payload());
    });
    websocketpp::lib::error_code error;
    // Port 0 lets the system choose a free port, which can be asked for only after listening has
    // begun.
    mServer.listen(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0), error);
    if (error) {
        throw std::system_error(error);
    }
    asio::error_code ignored;
    // Set before connections are accepted, because Validate and Answer compare the request's Host
    // and Origin with it.
    mPort = mServer.get_local_endpoint(ignored).port();
    mServer.start_accept();
    mThread = std::thread([this] { mServer.run(); });
    return "http://127.0.0.1:" + std::to_string(mPort) + "/";
}

// Decides on a WebSocket handshake before it completes: a false return refuses it with the status
// set here, and the open handler does not run.
bool DeckView::Validate(const websocketpp::connection_hdl& handle) {
    Server::connection_ptr connection = mServer.get_con_from_hdl(handle);
    const bool own =
        ViewRequest::HostAllowed(connection->get_request_header("Host"), mPort) &&
        ViewRequest::OriginAllowed(connection->get_request_header("Origin"), mPort, true) &&
        connection->get_resource() == "/live";
    if (!own) {
        connection->set_status(websocketpp::http::status_code::forbidden);
        return false;
    }
    // Pages count once they are open: with eight in mClients, the next one gets status 503.
    if (mClients.size() >= kMaxClients) {
        connection->set_status(websocketpp::http::status_code::service_unavailable);
        return false;
    }
    return true;
}

// Answers a plain HTTP request. Host and Origin are judged first, then the method, and only then
// is the target mapped to a file of the page or of the plugin; a target that fits none of the
// three forms leaves `file` empty and ends as 404.
void DeckView::Answer(const websocketpp::connection_hdl& handle) {
    using websocketpp::http::status_code::value;
    namespace status = websocketpp::http::status_code;
    Server::connection_ptr connection = mServer.get_con_from_hdl(handle);
    const auto refuse = [&connection](value code) {
        connection->set_status(code);
        connection->append_header("Content-Type", "text/plain; charset=utf-8");
        connection->set_body(websocketpp::http::status_code::get_string(code) + "\n");
    };
    if (!ViewRequest::HostAllowed(connection->get_request_header("Host"), mPort) ||
        !ViewRequest::OriginAllowed(connection->get_request_header("Origin"), mPort, false)) {
        refuse(status::forbidden);
        return;
    }
    if (connection->get_request().get_method() != "GET") {
        refuse(status::method_not_allowed);
        return;
    }
    const std::string target = connection->get_resource();
    std::optional<std::string> file;
    const char* policy = kPagePolicy;
    // The start page may carry a query: "/?a=1" gives index.html just as "/" does.
    if (target == "/" || target.compare(0, 2, "/?") == 0) {
        file = ViewRequest::Resolve(mAssets, "index.html", kExactName);
    } else if (const auto asset = ViewRequest::RelativePath(target, "/view/")) {
        file = ViewRequest::Resolve(mAssets, *asset, kExactName);
    } else if (const auto plugin = ViewRequest::RelativePath(target, "/plugin/")) {
        file = ViewRequest::Resolve(mPluginFolder, *plugin, kImageSuffixes);
        policy = kPluginFilePolicy;
    }
    std::error_code error;
    // The size is asked for only when a file was found. On failure file_size sets `error` and
    // returns the largest value, so a missing, oversized or unreadable file gives no body.
    const std::optional<std::string> body =
        file && std::filesystem::file_size(*file, error) <= kMaxImageBytes && !error
            ? FileContent::Read(*file)
            : std::nullopt;
    if (!body) {
        refuse(status::not_found);
        return;
    }
    connection->set_status(status::ok);
    connection->append_header("Content-Type", ViewRequest::ContentType(*file));
    connection->append_header("Content-Security-Policy", policy);
    // The browser must keep to the type sent above and not guess one from the content; no-store
    // below makes a reload show a file that has changed on disk.
    connection->append_header("X-Content-Type-Options", "nosniff");
    connection->append_header("Cache-Control", "no-store");
    connection->set_body(*body);
}

// Runs on the server's thread for each message of a page. Text that is no JSON parses to a
// discarded value, which is no object, and once mEnded is set every request is dropped.
void DeckView::Take(const std::string& request) {
    const json parsed = json::parse(request, nullptr, false);
    std::optional<ScriptCommand> command;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mEnded) {
            return;
        }
        if (parsed.is_object() && parsed.value("do", "") == "end") {
            mEnded = true;
            mEndAsked.notify_all();
            return;
        }
        command = mDeck.HandCommand(parsed);
    }
    // Called after the lock is released: the hand sends frames, which come back through FromHost
    // and Log, and these lock mMutex again. Holding it here would deadlock.
    if (command && mHand) {
        mHand(*command);
    }
}

void DeckView::FromHost(const std::string& frame) {
    std::lock_guard<std::mutex> lock(mMutex);
    Changed(mDeck.FromHost(frame));
}

void DeckView::FromPlugin(const std::string& message) {
    std::lock_guard<std::mutex> lock(mMutex);
    Changed(mDeck.FromPlugin(message));
}

// Called with mMutex held, so that the update numbers follow the order of the changes. It sends
// the key's whole drawing, not the difference, and without a context no number is used up.
void DeckView::Changed(const std::optional<std::string>& context) {
    if (context) {
        Broadcast({{"type", "key"}, {"context", *context}, {"drawing", mDeck.Drawing(*context)}});
    }
}

// Cuts by bytes: an entry of 20000 bytes keeps its first 16384 and gets "cut": 20000. A character
// split by the cut is replaced when the update is dumped.
void DeckView::Log(const std::string& who, const std::string& entry) {
    std::lock_guard<std::mutex> lock(mMutex);
    json logged = {{"who", who}, {"entry", entry.substr(0, kMaxEntryBytes)}};
    if (entry.size() > kMaxEntryBytes) {
        logged["cut"] = entry.size();
    }
    Broadcast({{"type", "log"}, {"log", logged}});
    // Moved only after the broadcast has copied it; the other way round the pages would get an
    // empty entry.
    mLog.push_back(std::move(logged));
    // The 1001st entry pushes out the oldest, and mLogLeftOut becomes 1.
    if (mLog.size() > kLogEntries) {
        mLog.pop_front();
        ++mLogLeftOut;
    }
}

void DeckView::Broadcast(json update) {
    // Numbered even before the server runs: a page's start names the latest one it holds, and
    // an update posted before a page opened but sent after its start is skipped by the page.
    update["update"] = ++mUpdates;
    if (!mThread.joinable()) {
        return;
    }
    // The clients belong to the server's thread: each update is sent there, in order.
    asio::post(mServer.get_io_service(),
               [this, text = update.dump(-1, ' ', false, json::error_handler_t::replace)] {
                   // Runs on the server's thread without mMutex: it needs only its own copy of the
                   // text and mClients.
                   for (const auto& handle : mClients) {
                       websocketpp::lib::error_code error;
                       Server::connection_ptr client = mServer.get_con_from_hdl(handle, error);
                       if (error) {
                           continue;
                       }
                       // What a slow page has not yet taken stays in memory, so a page more than 8
                       // MiB behind is closed.
                       if (client->get_buffered_amount() > kMaxQueuedBytes) {
                           client->close(websocketpp::close::status::policy_violation,
                                         "the page takes the updates too slowly", error);
                       } else {
                           client->send(text, websocketpp::frame::opcode::text);
                       }
                   }
               });
}

// The caller must hold mMutex, as the deck, the log and the update number have to belong to the
// same moment.
json DeckView::Start() const {
    json log = json::array();
    for (const json& entry : mLog) {
        log.push_back(entry);
    }
    return {{"type", "deck"},
            {"deck", mDeck.Snapshot()},
            {"log", log},
            {"logLeftOut", mLogLeftOut},
            {"update", mUpdates}};
}

// Returns true once the end was asked for, also when that happened before the call, and false when
// the limit passes first.
bool DeckView::WaitForEnd(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mEndAsked.wait_for(lock, limit, [this] { return mEnded; });
}

// Sets the same flag as the page's end request, so Take drops what comes later. It notifies
// nobody: a wait in progress sees the flag when its limit runs out.
void DeckView::Stop() {
    std::lock_guard<std::mutex> lock(mMutex);
    mEnded = true;
}

std::string DeckView::WriteFile(const std::string& path) const {
    const auto style = FileContent::Read(mAssets + "/deck.css");
    const auto script = FileContent::Read(mAssets + "/deck.js");
    if (!style || !script) {
        return "the view's files are missing in " + mAssets;
    }
    json end;
    {
        // Held for the snapshot only; reading the images and writing the file would otherwise hold
        // up the updates.
        std::lock_guard<std::mutex> lock(mMutex);
        end = Start();
    }
    json images = json::object();
    // Adds one image under its relative path as a data URL. The name goes through the same path
    // check as a request's target; one that is no string, or has no readable file within the size
    // limit, is passed over.
    const auto embed = [this, &images](const json& name) {
        const auto relative = name.is_string()
                                  ? ViewRequest::RelativePath("/" + name.get<std::string>(), "/")
                                  : std::nullopt;
        const auto file = relative ? ViewRequest::Resolve(mPluginFolder, *relative, kImageSuffixes)
                                   : std::nullopt;
        std::error_code error;
        if (file && std::filesystem::file_size(*file, error) <= kMaxImageBytes && !error) {
            if (const auto bytes = FileContent::Read(*file)) {
                images[*relative] = ViewFile::DataUrl(ViewRequest::ContentType(*file), *bytes);
            }
        }
    };
    for (const json& action : end["deck"]["actions"]) {
        embed(action["icon"]);
    }
    for (const json& placed : end["deck"]["placed"]) {
        embed(placed["manifestImage"]);
        // A placed key without this member yields null, which embed ignores.
        embed(placed.value("encoderIcon", json()));
    }
    end["images"] = images;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << ViewFile::Html(end, *style, *script);
    // Closing writes out what is still buffered, so that a failure at that point also shows in the
    // stream's state tested below.
    out.close();
    return out ? "" : "cannot write " + path + ": " + std::strerror(errno);
}
