#include "fenro_runtime/broadcast.h"

#include <string>

#include <gtest/gtest.h>

namespace fenro {
namespace {

TEST(BroadcastTest, FansOutToLiveSubscribersInOrder) {
  broadcast::Sender<std::string> tx;
  EXPECT_EQ(tx.send("nobody"), 0u);

  auto a = tx.subscribe();
  auto b = tx.subscribe();
  auto c = tx.subscribe();
  b.reset();
  EXPECT_EQ(tx.send("one"), 2u);
  EXPECT_EQ(tx.subscriber_count(), 2u);  // the dead one is gone, the others keep their order
  EXPECT_EQ(a.try_recv(), "one");
  EXPECT_EQ(c.try_recv(), "one");

  auto late = tx.subscribe();
  EXPECT_EQ(late.try_recv(), std::nullopt);  // nothing from before it subscribed
  auto d = tx.subscribe();
  auto e = tx.subscribe();  // beyond the four inline places
  EXPECT_EQ(tx.send("two"), 5u);
  EXPECT_EQ(e.try_recv(), "two");
  EXPECT_EQ(a.try_recv(), "two");
}

TEST(BroadcastTest, ADroppedOnlySubscriberIsRemovedByTheNextSend) {
  broadcast::Sender<int> tx;
  { auto dropped = tx.subscribe(); }
  EXPECT_EQ(tx.subscriber_count(), 1u);
  EXPECT_EQ(tx.send(1), 0u);
  EXPECT_EQ(tx.subscriber_count(), 0u);
  EXPECT_EQ(tx.send(2), 0u);
}

}  // namespace
}  // namespace fenro
