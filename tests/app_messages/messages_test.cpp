#include "app_messages/messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Received {
    unsigned listener;
    int32_t type;
    intptr_t arg1;
};

TEST(MessageQueue, DeliversPostingOrderToListenersInIdOrder)
{
    cMessageQueue<sMessage> queue;
    std::vector<Received> got;
    const unsigned a = queue.AddListener([&](const sMessage& m) { got.push_back({1, m.mType, m.mArg1}); });
    const unsigned b = queue.AddListener([&](const sMessage& m) { got.push_back({2, m.mType, m.mArg1}); });
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);

    for (int i = 0; i < 3; ++i) {
        sMessage m(MSG_PlaySound);
        m.mArg1 = i;
        queue.PostMessage(m);
    }
    queue.ProcessMessages();
    ASSERT_EQ(got.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(got[i].listener, i % 2 + 1);
        EXPECT_EQ(got[i].arg1, intptr_t(i / 2));
    }

    // Ids are never reused.
    queue.RemoveListener(b);
    EXPECT_EQ(queue.AddListener([](const sMessage&) {}), 3u);
}

TEST(MessageQueue, PostsFromManyThreadsArriveInTheOrderTheyWereMade)
{
    cMessageQueue<sMessage> queue;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    std::vector<std::vector<intptr_t>> perThread(kThreads);
    queue.AddListener([&](const sMessage& m) { perThread[size_t(m.mArg2)].push_back(m.mArg1); });

    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kPerThread; ++i) {
                sMessage m(MSG_InputEvent);
                m.mArg1 = i;
                m.mArg2 = t;
                queue.PostMessage(m);
            }
        });
    }
    go = true;
    // Dispatch while the posters run: nothing may be lost or reordered.
    for (int i = 0; i < 50; ++i) queue.ProcessMessages();
    for (auto& thread : threads) thread.join();
    queue.ProcessMessages();

    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(perThread[t].size(), size_t(kPerThread)) << "thread " << t;
        for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(perThread[t][i], i);
    }
}

TEST(MessageQueue, AMessagePostedDuringDispatchWaitsForTheNextFrame)
{
    cMessageQueue<sMessage> queue;
    int calls = 0;
    queue.AddListener([&](const sMessage& m) {
        ++calls;
        queue.PostMessage(m);  // same id, same queue
    });
    queue.PostMessage(sMessage(MSG_StopAllSounds));
    queue.ProcessMessages();
    EXPECT_EQ(calls, 1);
    queue.ProcessMessages();
    EXPECT_EQ(calls, 2);
}

TEST(MessageQueue, ListenerChangesDuringDispatchCountFromTheNextCall)
{
    cMessageQueue<sMessage> queue;
    int removedSaw = 0;
    int addedSaw = 0;
    unsigned removedId = 0;
    queue.AddListener([&](const sMessage& m) {
        if (m.mArg1 == 0) {
            queue.RemoveListener(removedId);
            queue.AddListener([&](const sMessage&) { ++addedSaw; });
        }
    });
    removedId = queue.AddListener([&](const sMessage&) { ++removedSaw; });

    for (int i = 0; i < 3; ++i) {
        sMessage m(MSG_PlaySound);
        m.mArg1 = i;
        queue.PostMessage(m);
    }
    queue.ProcessMessages();
    EXPECT_EQ(removedSaw, 3);  // removed during dispatch: still gets this frame's messages
    EXPECT_EQ(addedSaw, 0);    // added during dispatch: gets none of them

    queue.PostMessage(sMessage(MSG_PlaySound));
    queue.ProcessMessages();
    EXPECT_EQ(removedSaw, 3);
    EXPECT_EQ(addedSaw, 1);
}

TEST(MessageQueue, AListenerAddedBetweenFramesGetsMessagesPostedBeforeIt)
{
    cMessageQueue<sMessage> queue;
    queue.PostMessage(sMessage(MSG_ShowIntro));  // no listener: would be discarded if dispatched now
    int got = 0;
    queue.AddListener([&](const sMessage& m) { got += m.mType == MSG_ShowIntro; });
    queue.ProcessMessages();
    EXPECT_EQ(got, 1);
}

TEST(MessageQueue, WithoutListenersMessagesAreDiscarded)
{
    cMessageQueue<sMessage> queue;
    queue.PostMessage(sMessage(MSG_Quit));
    queue.ProcessMessages();
    int got = 0;
    queue.AddListener([&](const sMessage&) { ++got; });
    queue.ProcessMessages();
    EXPECT_EQ(got, 0);
}

TEST(MessageQueue, DestroyingWithUndeliveredMessagesFreesThem)
{
    // AddressSanitizer's leak check sees anything left behind.
    auto queue = std::make_unique<cMessageQueue<sMessage>>();
    sMessage m(MSG_ShowHelpBox);
    m.mText = std::string(1000, 'x');
    m.mPayload.assign(4096, 7);
    for (int i = 0; i < 10; ++i) queue->PostMessage(m);
    queue.reset();
}

TEST(Message, IsADeepCopyWithPointerWideArguments)
{
    static_assert(sizeof(sMessage{}.mArg1) >= sizeof(void*));
    static_assert(sizeof(sMessage{}.mArg3) >= sizeof(void*));

    cMessageQueue<sMessage> queue;
    sMessage kept;
    queue.AddListener([&](const sMessage& m) { kept = m; });

    int object = 0;
    sMessage m(MSG_PlayCinematic);
    m.mArg1 = reinterpret_cast<intptr_t>(&object);
    m.mText = "before";
    m.mPayload = {1, 2, 3};
    m.mInputEvent = InputEvent(IE_KeyDown, InputEvent::MOD_SHIFT);
    queue.PostMessage(m);
    m.mText = "after";
    m.mPayload.clear();
    queue.ProcessMessages();

    EXPECT_EQ(reinterpret_cast<int*>(kept.mArg1), &object);
    EXPECT_EQ(kept.mText, "before");
    EXPECT_EQ(kept.mPayload, (std::vector<char>{1, 2, 3}));
    EXPECT_EQ(kept.mInputEvent.type, IE_KeyDown);
    EXPECT_EQ(kept.mInputEvent.modifiers, uint32_t(InputEvent::MOD_SHIFT));

    // A fresh record is all zero and empty but for its id.
    const sMessage fresh(MSG_StartGame);
    EXPECT_EQ(fresh.mType, MSG_StartGame);
    EXPECT_EQ(fresh.mArg1 | fresh.mArg2 | fresh.mArg3, 0);
    EXPECT_EQ(fresh.mObject, nullptr);
    EXPECT_TRUE(fresh.mText.empty() && fresh.mPayload.empty());
    EXPECT_EQ(fresh.mInputEvent.type, IE_Null);
}

}  // namespace
