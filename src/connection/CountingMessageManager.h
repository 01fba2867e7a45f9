#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

#include <websocketpp/frame.hpp>

/// Hands out a connection's messages as the library's own manager does, and counts those alive.
/// Beyond the one or two being read, they are the frames queued for the peer or in flight: the
/// library's buffered amount counts their payload only, so a frame without one (a pong) would
/// never show there.
template <typename Message>
class CountingMessageManager
    : public std::enable_shared_from_this<CountingMessageManager<Message>> {
public:
    using ptr = std::shared_ptr<CountingMessageManager>;
    using weak_ptr = std::weak_ptr<CountingMessageManager>;
    using message_ptr = typename Message::ptr;

    /// The library asks this one for every frame it queues for the peer.
    message_ptr get_message() {
        message_ptr message =
            std::allocate_shared<Message>(Counting<Message>(), this->shared_from_this());
        LastOutgoingSlot() = message;
        return message;
    }

    message_ptr get_message(websocketpp::frame::opcode::value op, std::size_t size) {
        return std::allocate_shared<Message>(Counting<Message>(), this->shared_from_this(), op,
                                             size);
    }

    /// Nothing is recycled: a message's memory goes when its last owner lets go.
    bool recycle(Message* /*message*/) { return false; }

    /// The messages of every connection of this kind alive now.
    static std::size_t Alive() { return sAlive.load(std::memory_order_relaxed); }

    /// The frame last queued for the peer on this thread: it expires once written (or dropped
    /// with its connection).
    static std::weak_ptr<Message> LastOutgoing() { return LastOutgoingSlot(); }

    /// Has `call(owner)` run each time a message of this thread ends (a frame written or
    /// dropped, a message read), or nothing when `call` is null.
    static void OnEnded(void (*call)(void*), void* owner) { EndedHookSlot() = {call, owner}; }

private:
    /// The standard allocator, counting each message (and its shared count) while it lives.
    template <typename T>
    struct Counting : std::allocator<T> {
        template <typename U>
        struct rebind {
            using other = Counting<U>;
        };
        Counting() = default;
        template <typename U>
        explicit Counting(const Counting<U>& /*other*/) {}
        T* allocate(std::size_t count) {
            T* memory = count == 1 ? SpareSlot<T>().Take() : nullptr;
            if (memory == nullptr) {
                memory = std::allocator<T>::allocate(count);
            }
            sAlive.fetch_add(1, std::memory_order_relaxed);
            return memory;
        }
        template <typename U>
        void destroy(U* object) {
            object->~U();
            const EndedHook hook = EndedHookSlot();
            if (hook.call != nullptr) {
                hook.call(hook.owner);
            }
        }
        void deallocate(T* memory, std::size_t count) {
            sAlive.fetch_sub(1, std::memory_order_relaxed);
            if (count != 1 || !SpareSlot<T>().Keep(memory)) {
                std::allocator<T>::deallocate(memory, count);
            }
        }
    };

    /// The memory of a few messages that ended, for the next: frames come one after another, or
    /// a few at once (a command and the pong beside it), so most messages take the memory of
    /// one before instead of the heap's.
    template <typename T>
    struct Spare {
        static constexpr std::size_t kKept = 4;
        std::array<T*, kKept> memory{};
        std::size_t count = 0;
        T* Take() { return count > 0 ? memory[--count] : nullptr; }
        bool Keep(T* freed) {
            if (count == kKept) {
                return false;
            }
            memory[count++] = freed;
            return true;
        }
        Spare() = default;
        Spare(const Spare&) = delete;
        Spare& operator=(const Spare&) = delete;
        ~Spare() {
            while (count > 0) {
                std::allocator<T>().deallocate(memory[--count], 1);
            }
        }
    };
    /// A thread's spare: each thread's messages take and leave only its own.
    template <typename T>
    static Spare<T>& SpareSlot() {
        thread_local Spare<T> spare;
        return spare;
    }

    inline static std::atomic<std::size_t> sAlive{0};

    struct EndedHook {
        void (*call)(void*) = nullptr;
        void* owner = nullptr;
    };
    static EndedHook& EndedHookSlot() {
        thread_local EndedHook hook;
        return hook;
    }

    /// Where LastOutgoing is kept. A function's own: MinGW's linker finds a class template's
    /// thread_local member defined twice when two units use it.
    static std::weak_ptr<Message>& LastOutgoingSlot() {
        thread_local std::weak_ptr<Message> last;
        return last;
    }
};
