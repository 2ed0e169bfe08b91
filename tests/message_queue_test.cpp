// The lock-free ring that carries messages to the audio thread.
#include "runtime/queue/MessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using QN::MessageQueue;
using QN::MessageQueueItem;

// An empty queue answers with a null pointer and does not block. The fields must come back as
// written, the channel kept apart from the status byte.
TEST(MessageQueue, NewQueueReadsNoneThenOneItemThenNone) {
    MessageQueue queue;
    EXPECT_EQ(queue.Read(), nullptr);
    ASSERT_TRUE(queue.Write(0x90, 3, 60, 100, 17));
    MessageQueueItem* item = queue.Read();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->type, QN::kMessageTypeMIDI);
    EXPECT_EQ(item->status, 0x90);
    EXPECT_EQ(item->channel, 3);
    EXPECT_EQ(item->data1, 60);
    EXPECT_EQ(item->data2, 100);
    EXPECT_EQ(item->sampleOffset, 17u);
    EXPECT_EQ(queue.Read(), nullptr);
}

// The ring takes 63 items and refuses the next one. A refusal returns false and writes a line to
// stderr, and it leaves the waiting items alone.
TEST(MessageQueue, HoldsSixtyThreeItemsAndReportsOverflow) {
    MessageQueue queue;
    for (int i = 0; i < 63; ++i)
        ASSERT_TRUE(queue.Write(static_cast<uint32_t>(i))) << i;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(queue.Write(99u));
    // A SysEx uses a slot like any other item, even without bytes, so it is refused too, with a
    // line of its own.
    EXPECT_FALSE(queue.WriteSysEx(nullptr, 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "MessageQueue::Write() overflow\nMessageQueue::WriteSysEx() overflow\n");
    // One read frees exactly one slot: 62 items and one new one make 63 again, and the write after
    // that fails.
    ASSERT_NE(queue.Read(), nullptr);
    EXPECT_TRUE(queue.Write(100u));
    EXPECT_FALSE(queue.Write(101u));
}

TEST(MessageQueue, PeekDoesNotMoveOn) {
    MessageQueue queue;
    queue.Write(0xB0, 0, 7, 64, 0);
    MessageQueueItem* first = queue.Peek();
    EXPECT_EQ(queue.Peek(), first);
    // The same pointer comes back, so peeking shows the item in place and does not take it out.
    EXPECT_EQ(queue.Read(), first);
    EXPECT_EQ(queue.Peek(), nullptr);
}

TEST(MessageQueue, SysExAndCommandItems) {
    MessageQueue queue;
    const uint8_t bytes[] = {0xF0, 0x7D, 0x01, 0xF7};
    queue.WriteSysEx(bytes, 0);
    // The length decides how much is taken. The same array with length 0, just above, is still
    // queued as an item, with no bytes.
    queue.WriteSysEx(bytes, sizeof(bytes));
    queue.Write(0xDEADBEEFu);
    MessageQueueItem* empty = queue.Read();
    EXPECT_EQ(empty->type, QN::kMessageTypeSysEx);
    EXPECT_TRUE(empty->bytes.empty());
    MessageQueueItem* sysEx = queue.Read();
    EXPECT_EQ(sysEx->bytes, std::vector<uint8_t>(bytes, bytes + 4));
    EXPECT_EQ(sysEx->sampleOffset, 0u);
    MessageQueueItem* command = queue.Read();
    EXPECT_EQ(command->type, QN::kMessageTypeCommand);
    EXPECT_EQ(command->CommandWord(), 0xDEADBEEFu);
}

TEST(MessageQueue, WrapsInOrder) {
    MessageQueue queue;
    // Three times 64 single steps carry the positions past the end of the ring several times while
    // it is almost empty.
    for (uint32_t i = 0; i < 64 * 3; ++i) {
        ASSERT_TRUE(queue.Write(i));
        MessageQueueItem* item = queue.Read();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->CommandWord(), i);
    }
    EXPECT_EQ(queue.Read(), nullptr);
}

TEST(MessageQueue, OneWriterOneReaderLoseNothingInOrder) {
    MessageQueue queue;
    constexpr uint32_t kCount = 200000;
    // Counts the items the reader has finished with. It can't pass the writer's index, so the
    // unsigned subtraction in the writer does not wrap.
    std::atomic<uint32_t> consumed{0};
    std::thread writer([&] {
        for (uint32_t i = 0; i < kCount; ++i) {
            // Never more than the ring holds, so no write is refused.
            while (i - consumed.load(std::memory_order_acquire) >= 63)
                std::this_thread::yield();
            // The index is spread over the fields so that a torn or stale item shows. For i = 1000
            // the channel is 8, data1 is 104, data2 is 7 and the offset is 1000.
            ASSERT_TRUE(queue.Write(0x90, static_cast<uint8_t>(i & 15), static_cast<uint8_t>(i & 127),
                                    static_cast<uint8_t>((i >> 7) & 127), i));
        }
    });
    uint32_t expected = 0;
    while (expected < kCount) {
        if (MessageQueueItem* item = queue.Read()) {
            ASSERT_EQ(item->sampleOffset, expected);
            ASSERT_EQ(item->channel, expected & 15);
            ASSERT_EQ(item->data1, expected & 127);
            ASSERT_EQ(item->data2, (expected >> 7) & 127);
            ++expected;
            // Stored after the checks, because item points into the ring: the writer may reuse the
            // slot once this count lets it go on.
            consumed.store(expected, std::memory_order_release);
        }
    }
    writer.join();
}
