/*
 * Checks which files the view of a plugin folder gives out and which requests it obeys, first on
 * the path resolver alone, then on a running server over loopback sockets. The fixture writes a
 * small plugin, starts the view and takes the port from the address it returns. Requests,
 * handshakes and frames are built by hand, so a test can send a Host, Origin or path that a
 * browser would not. Commands come back through a callback into a list shared under a mutex. On an
 * upgraded socket the answer's headers must be read before any frame.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devkit/HostEvents.h"
#include "devkit/TemporaryFolder.h"
#include "host-sim/DeckView.h"
#include "host-sim/ScriptEvent.h"
#include "host-sim/ViewRequest.h"
#include "support/Loopback.h"

namespace {

// A bound on each wait, not a delay: a wait ends as soon as its bytes or its command come, so only
// a missing answer costs the full time.
constexpr std::chrono::milliseconds kLimit(5000);

TEST(ViewRequest, ResolvesNoFileOutsideItsFolderThroughALink) {
    namespace fs = std::filesystem;
    const TemporaryFolder outside;
    const TemporaryFolder plugin;
    outside.Write("secret.txt", "not the plugin's");
    plugin.Write("images/key.svg", "<svg/>");
    plugin.Write("images/key@2x.png", "png");
    // A folder with an image's name: it exists and lies inside the plugin, yet must not resolve,
    // since only a file can be served.
    fs::create_directories(fs::path(plugin.Path()) / "folder.svg");
    fs::create_symlink(fs::path(outside.Path()) / "secret.txt",
                       fs::path(plugin.Path()) / "images/out.svg");
    fs::create_directory_symlink(outside.Path(), fs::path(plugin.Path()) / "linked");
    // A link is not refused for being a link: this one stays inside the folder and resolves to its
    // target, images/key.svg, not to its own name.
    fs::create_symlink(fs::path(plugin.Path()) / "images/key.svg",
                       fs::path(plugin.Path()) / "inside.svg");
    const char* const imageSuffixes[] = {"", "@2x.png", ".svg", nullptr};
    const char* const exact[] = {"", nullptr};
    struct Case {
        const char* relative;
        const char* const* suffixes;
        std::optional<std::string> file;  // below the plugin folder
    };
    const Case cases[] = {
        {"images/key.svg", exact, "images/key.svg"},
        {"images/key", imageSuffixes, "images/key@2x.png"},
        {"images/key", exact, std::nullopt},
        {"inside.svg", exact, "images/key.svg"},
        {"images/out.svg", exact, std::nullopt},
        {"linked/secret.txt", exact, std::nullopt},
        {"folder.svg", exact, std::nullopt},
        {"images/none.svg", imageSuffixes, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.relative);
        const auto file = ViewRequest::Resolve(plugin.Path(), test.relative, test.suffixes);
        if (test.file) {
            EXPECT_EQ(file, plugin.Path() + "/" + *test.file);
        } else {
            EXPECT_EQ(file, std::nullopt);
        }
    }
}

/// The view of a small plugin folder, served, with the hands it takes.
class DeckViewServer : public ::testing::Test {
protected:
    TemporaryFolder outside;
    TemporaryFolder plugin;
    std::unique_ptr<DeckView> view;
    std::uint16_t port = 0;
    // Guards hands, which the view's callback fills while the test's own thread waits on handed.
    std::mutex mutex;
    std::condition_variable handed;
    std::vector<ScriptCommand> hands;

    void SetUp() override {
        const std::string manifest =
            R"({"Actions": [{"UUID": "com.example.key", "States": [{"Image": "images/key"}]}]})";
        plugin.Write("manifest.json", manifest);
        plugin.Write("images/key.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
        outside.Write("secret.txt", "not the plugin's");
        std::filesystem::create_symlink(std::filesystem::path(outside.Path()) / "secret.txt",
                                        std::filesystem::path(plugin.Path()) / "images/out.svg");
        view = std::make_unique<DeckView>(manifest, plugin.Path(), CORVANE_VIEW_ASSETS);
        const std::string address = view->Serve([this](const ScriptCommand& command) {
            std::lock_guard<std::mutex> lock(mutex);
            hands.push_back(command);
            handed.notify_all();
        });
        port = static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
        ASSERT_EQ(address, "http://127.0.0.1:" + std::to_string(port) + "/");
    }

    std::string Own() const { return "127.0.0.1:" + std::to_string(port); }

    /// A connection to the view that has sent `request`.
    Descriptor Send(const std::string& request) const {
        int error = 0;
        Descriptor socket = Connect(port, error);
        EXPECT_EQ(error, 0);
        // MSG_NOSIGNAL turns a write to a closed connection into an error the expectation reports,
        // where SIGPIPE would end the whole test program. EXPECT is needed here because ASSERT
        // works only in functions that return void.
        EXPECT_EQ(send(socket.Get(), request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        return socket;
    }

    /// The whole answer to one HTTP request.
    std::string Ask(const std::string& target, const std::string& headers,
                    const std::string& method = "GET") const {
        // Each line in headers must bring its own line end, as only the blank line that closes the
        // request is added here. The socket stays open until the answer has been read to its end.
        const Descriptor socket = Send(method + " " + target + " HTTP/1.1\r\n" + headers + "\r\n");
        return ReadToEnd(socket.Get(), kLimit).value_or("(no answer in time)");
    }

    /// A WebSocket opening handshake on `socket`, up to the end of the answer's headers.
    static std::string Head(const Descriptor& socket) {
        // Reads one byte at a time so as to stop exactly after the blank line: the first frame may
        // follow at once, and a larger read would swallow bytes that NextUpdate needs.
        std::string head;
        char byte = 0;
        while (head.find("\r\n\r\n") == std::string::npos && WaitReadable(socket.Get(), kLimit) &&
               recv(socket.Get(), &byte, 1, 0) == 1) {
            head += byte;
        }
        return head;
    }

    // Host and Origin are left to the caller, since they decide whether the view accepts. The
    // answer is not read here; Head does that.
    Descriptor Upgrade(const std::string& headers) const {
        return Send(
            "GET /live HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
            headers + "\r\n");
    }

    /// Reads `count` bytes, or fewer when none come in time.
    static std::string Read(const Descriptor& socket, std::size_t count) {
        std::string bytes(count, '\0');
        std::size_t got = 0;
        while (got < count && WaitReadable(socket.Get(), kLimit)) {
            // A stream may deliver fewer bytes than asked for, so each read goes on where the last
            // one ended. A closed connection or an error ends the loop with what has come so far.
            const ssize_t read = recv(socket.Get(), &bytes[got], count - got, 0);
            if (read <= 0) {
                break;
            }
            got += static_cast<std::size_t>(read);
        }
        bytes.resize(got);
        return bytes;
    }

    /// The text of the next unmasked frame the view sends, parsed.
    static json NextUpdate(const Descriptor& socket) {
        const std::string head = Read(socket, 2);
        if (head.size() < 2) {
            return nullptr;
        }
        // The low seven bits are the length itself up to 125; 126 means that two bytes of length
        // follow, 127 that eight do, highest byte first. Bytes 0x01 and 0x2C give 1 << 8 | 0x2C,
        // which is 300. The cast to unsigned char keeps bytes from 0x80 up from spreading their
        // sign over the higher bits.
        std::size_t length = static_cast<unsigned char>(head[1]) & 0x7f;
        if (length >= 126) {
            const std::string extended = Read(socket, length == 126 ? 2 : 8);
            length = 0;
            for (const char byte : extended) {
                length = length << 8 | static_cast<unsigned char>(byte);
            }
        }
        // With exceptions off, text that does not parse gives a discarded value instead of a
        // throw.
        return json::parse(Read(socket, length), nullptr, false);
    }

    /// One masked text frame, as a browser sends.
    static std::string Frame(const std::string& text) {
        // 0x81 marks a final text frame; the next byte holds the mask bit and the length, then
        // come the four mask bytes. The text must be at most 125 bytes, as no extended length is
        // written: the 31 bytes of the "down" command give 0x9F.
        std::string frame = {'\x81', static_cast<char>(0x80 | text.size()), 1, 2, 3, 4};
        for (std::size_t i = 0; i < text.size(); ++i) {
            // i % 4 + 1 is the mask byte for this position, 1 to 4 over and over, so it must stay
            // in step with the header above.
            frame += static_cast<char>(text[i] ^ (i % 4 + 1));
        }
        return frame;
    }
};

TEST_F(DeckViewServer, AnswersOnlyItsOwnPageWithItsOwnFiles) {
    struct Case {
        const char* name;
        std::string target;
        std::string headers;
        const char* status;
        const char* holds;  // in the answer
    };
    const std::string host = "Host: " + Own() + "\r\n";
    // The expected text may stand in the headers or the body, and an empty one always matches.
    // "HTTP/1.1 40" accepts any status from 400 to 409, so a missing Host may be refused as
    // malformed or as forbidden.
    const Case cases[] = {
        {"the page", "/", host, "HTTP/1.1 200", "/view/deck.js"},
        {"its script", "/view/deck.js", host, "HTTP/1.1 200", "default-src 'self'"},
        {"a plugin image", "/plugin/images/key", host, "HTTP/1.1 200", "sandbox"},
        {"from its own page", "/plugin/images/key.svg", host + "Origin: http://" + Own() + "\r\n",
         "HTTP/1.1 200", "image/svg+xml"},
        {"a rebound name", "/", "Host: evil.example:" + std::to_string(port) + "\r\n",
         "HTTP/1.1 403", ""},
        {"no host", "/", "", "HTTP/1.1 40", ""},
        {"another site's page", "/", host + "Origin: http://evil.example\r\n", "HTTP/1.1 403", ""},
        {"up and out", "/plugin/../manifest.json", host, "HTTP/1.1 404", ""},
        {"a link out", "/plugin/images/out.svg", host, "HTTP/1.1 404", ""},
        {"the assets' parent", "/view/%2e%2e/HostSimulator.cpp", host, "HTTP/1.1 404", ""},
        {"nothing there", "/plugin/images/none.svg", host, "HTTP/1.1 404", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string answer = Ask(test.target, test.headers);
        EXPECT_EQ(answer.compare(0, std::strlen(test.status), test.status), 0) << answer;
        EXPECT_NE(answer.find(test.holds), std::string::npos) << answer;
    }
    const std::string posted = Ask("/", host + "Content-Length: 0\r\n", "POST");
    EXPECT_EQ(posted.compare(0, 12, "HTTP/1.1 405"), 0) << posted;
}

TEST_F(DeckViewServer, OpensItsSocketOnlyToItsOwnPage) {
    struct Case {
        const char* name;
        std::string headers;
        const char* status;
    };
    const std::string host = "Host: " + Own() + "\r\n";
    // The socket is stricter than the page, which is served without an Origin. In the last case
    // Host and Origin agree with each other, so comparing the two is not enough: they must name
    // the view's own address.
    const Case cases[] = {
        {"its own page", host + "Origin: http://" + Own() + "\r\n", "HTTP/1.1 101"},
        {"no origin", host, "HTTP/1.1 403"},
        {"another site", host + "Origin: http://evil.example\r\n", "HTTP/1.1 403"},
        {"a rebound name",
         "Host: evil.example:" + std::to_string(port) +
             "\r\nOrigin: http://evil.example:" + std::to_string(port) + "\r\n",
         "HTTP/1.1 403"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const Descriptor socket = Upgrade(test.headers);
        const std::string head = Head(socket);
        EXPECT_EQ(head.compare(0, 12, test.status), 0) << head;
    }
}

TEST_F(DeckViewServer, TakesAHandOnAPlacedKeyAndAtMostItsClients) {
    HostEvents events("DECK");
    // Places key-1 in the view; without this a hand on it would be ignored, as the one on key-2
    // is.
    view->FromHost(events.KeyEvent("willAppear", "com.example.key", "key-1"));
    const std::string headers = "Host: " + Own() + "\r\nOrigin: http://" + Own() + "\r\n";
    // Keeps the accepted connections open, so that each still holds its place when one more asks.
    std::vector<Descriptor> clients;
    for (std::size_t client = 0; client < DeckView::kMaxClients; ++client) {
        clients.push_back(Upgrade(headers));
        const std::string head = Head(clients.back());
        ASSERT_EQ(head.compare(0, 12, "HTTP/1.1 101"), 0) << client << ": " << head;
    }
    const Descriptor oneTooMany = Upgrade(headers);
    const std::string refused = Head(oneTooMany);
    EXPECT_EQ(refused.compare(0, 12, "HTTP/1.1 503"), 0) << refused;

    const std::string down = Frame(R"({"do":"down","context":"key-1"})");
    const std::string unplaced = Frame(R"({"do":"down","context":"key-2"})");
    // The unplaced key goes first on the same connection. Once the command for key-1 has arrived,
    // the earlier frame has been dealt with, so a single entry in hands shows that it was dropped.
    for (const std::string& frame : {unplaced, down}) {
        ASSERT_EQ(send(clients.front().Get(), frame.data(), frame.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(frame.size()));
    }
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(handed.wait_for(lock, kLimit, [this] { return !hands.empty(); }));
    ASSERT_EQ(hands.size(), 1U);
    ASSERT_NE(hands[0].event, nullptr);
    EXPECT_STREQ(hands[0].event->word, "down");
    // The frame names only the context; the view adds the action from the key it has placed.
    EXPECT_EQ(hands[0].action, "com.example.key");
    EXPECT_EQ(hands[0].context, "key-1");
}

// An update the view posted before a page opened may reach the page after its start: the start
// names the latest update it holds, and every later one a higher number, for the page to skip
// what it already has.
TEST_F(DeckViewServer, NumbersItsUpdatesAfterThePagesStart) {
    HostEvents events("DECK");
    view->FromHost(events.KeyEvent("willAppear", "com.example.key", "key-1"));
    // A log entry takes a number as well: the key's appearance is update 1 and this is 2, so the
    // start names 2 and the title change below is 3.
    view->Log("host", "an entry");
    const Descriptor page = Upgrade("Host: " + Own() + "\r\nOrigin: http://" + Own() + "\r\n");
    ASSERT_EQ(Head(page).compare(0, 12, "HTTP/1.1 101"), 0);
    const json start = NextUpdate(page);
    ASSERT_EQ(start.value("type", ""), "deck") << start;
    EXPECT_EQ(start.value("update", 0), 2);
    view->FromPlugin(R"({"event":"setTitle","context":"key-1","payload":{"title":"T"}})");
    const json next = NextUpdate(page);
    EXPECT_EQ(next.value("type", ""), "key") << next;
    EXPECT_EQ(next.value("update", 0), 3);
}

}  // namespace
