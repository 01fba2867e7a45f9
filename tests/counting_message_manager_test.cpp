#include "connection/CountingMessageManager.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <websocketpp/message_buffer/message.hpp>

#include "support/HeapTakes.h"

namespace {

using Message = websocketpp::message_buffer::message<CountingMessageManager>;
using Manager = CountingMessageManager<Message>;

TEST(CountingMessageManager, CountsEachMessageUntilItsLastOwnerLetsGo) {
    const auto manager = std::make_shared<Manager>();
    const std::size_t before = Manager::Alive();
    std::vector<Manager::message_ptr> queued;
    queued.push_back(manager->get_message());
    queued.push_back(manager->get_message(websocketpp::frame::opcode::text, 64));
    queued.push_back(manager->get_message(websocketpp::frame::opcode::pong, 0));
    EXPECT_EQ(Manager::Alive(), before + 3);

    // A frame handed to a write is still alive while the write holds it.
    const Manager::message_ptr writing = queued.front();
    queued.clear();
    EXPECT_EQ(Manager::Alive(), before + 1);
    EXPECT_EQ(writing.use_count(), 1);
}

TEST(CountingMessageManager, AMessageThatOutlivesItsManagerIsCountedUntilReleased) {
    const std::size_t before = Manager::Alive();
    Manager::message_ptr kept;
    {
        const auto manager = std::make_shared<Manager>();
        kept = manager->get_message(websocketpp::frame::opcode::binary, 16);
        kept->set_payload(std::string(1000, 'x'));
    }
    EXPECT_EQ(Manager::Alive(), before + 1);
    EXPECT_EQ(kept->get_payload().size(), 1000U);
    kept.reset();
    EXPECT_EQ(Manager::Alive(), before);
}

// Frames come one after another: a message takes the memory of the one that ended before it,
// and is counted as any other.
TEST(CountingMessageManager, AMessageTakesTheMemoryOfTheOneThatEnded) {
    const auto manager = std::make_shared<Manager>();
    const std::size_t before = Manager::Alive();
    Manager::message_ptr first = manager->get_message(websocketpp::frame::opcode::text, 64);
    const Message* memory = first.get();
    first.reset();
    EXPECT_EQ(Manager::Alive(), before);
    std::size_t heap = HeapTakes();
    // Its payload of eight bytes fits in the string itself: the heap is not asked at all.
    const Manager::message_ptr next = manager->get_message(websocketpp::frame::opcode::text, 8);
    EXPECT_EQ(HeapTakes() - heap, 0U);
    EXPECT_EQ(next.get(), memory);
    EXPECT_EQ(next->get_opcode(), websocketpp::frame::opcode::text);
    EXPECT_TRUE(next->get_payload().empty());
    EXPECT_EQ(Manager::Alive(), before + 1);
}

// A few frames alive at once (a command and the pong written with it) end together: the next
// as many take their memory, up to the few kept; one beyond them takes the heap's.
TEST(CountingMessageManager, AFewMessagesEndedTogetherLeaveTheirMemoryForTheNext) {
    const auto manager = std::make_shared<Manager>();
    constexpr std::size_t kKept = 4;
    std::vector<Manager::message_ptr> messages;
    for (std::size_t index = 0; index <= kKept; ++index) {
        messages.push_back(manager->get_message(websocketpp::frame::opcode::text, 8));
    }
    messages.clear();
    const std::size_t heap = HeapTakes();
    for (std::size_t index = 0; index < kKept; ++index) {
        messages.push_back(manager->get_message(websocketpp::frame::opcode::text, 8));
    }
    EXPECT_EQ(HeapTakes() - heap, 0U);
    messages.push_back(manager->get_message(websocketpp::frame::opcode::text, 8));
    EXPECT_EQ(HeapTakes() - heap, 1U);
}

// The library takes a frame for the peer with get_message() and the text of a message with the
// other form: the last frame queued is what the manager names.
TEST(CountingMessageManager, NamesTheLastFrameQueuedUntilItIsWritten) {
    const auto manager = std::make_shared<Manager>();
    Manager::message_ptr frame = manager->get_message();
    const Manager::message_ptr text = manager->get_message(websocketpp::frame::opcode::text, 8);
    EXPECT_EQ(Manager::LastOutgoing().lock(), frame);
    const Manager::message_ptr next = manager->get_message();
    EXPECT_EQ(Manager::LastOutgoing().lock(), next);
    frame.reset();
    EXPECT_EQ(Manager::LastOutgoing().lock(), next);
    const std::weak_ptr<Message> named = Manager::LastOutgoing();
    EXPECT_FALSE(named.expired());
    manager->get_message();  // written at once, as a frame is freed once written
    EXPECT_TRUE(Manager::LastOutgoing().expired());
    EXPECT_FALSE(named.expired());
}

// Whoever waits for a frame to be written hears of each message's end on its thread, with
// the frame already gone, and only while it listens.
TEST(CountingMessageManager, TellsOfEachMessagesEndWhileAsked) {
    struct Listener {
        std::weak_ptr<Message> watched;
        int ends = 0;
        bool expiredWhenTold = false;
    } listener;
    const auto manager = std::make_shared<Manager>();
    Manager::message_ptr frame = manager->get_message();
    Manager::message_ptr text = manager->get_message(websocketpp::frame::opcode::text, 8);
    listener.watched = frame;
    Manager::OnEnded(
        [](void* owner) {
            auto& heard = *static_cast<Listener*>(owner);
            ++heard.ends;
            heard.expiredWhenTold = heard.watched.expired();
        },
        &listener);
    frame.reset();
    EXPECT_EQ(listener.ends, 1);
    EXPECT_TRUE(listener.expiredWhenTold);
    Manager::OnEnded(nullptr, nullptr);
    text.reset();
    EXPECT_EQ(listener.ends, 1);
}

}  // namespace
