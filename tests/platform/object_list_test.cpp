/*
 * Tests an ObjectList that owns items through shared_ptr: Append adds at the end, Remove takes out
 * one entry by address, Clear empties, and Walk visits entries in order with a callback that may
 * change the list or stop the walk by returning false. Fixture builds items 1..n held by the list
 * alone and keeps weak handles to name them, so a removal really releases an item. Most walk rules
 * sit in one table, each case naming the values visited and the values left. Separate tests cover
 * early stops, object lifetimes during a visit, nested walks, and Remove by identity and
 * ownership.
 */
#include "platform/object_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Copying is deleted, so the list can only hold items by pointer. The destructor sets the optional
// flag, letting a test see when the last owner let go.
struct Item {
  explicit Item(int v, bool* destroyed_flag = nullptr) : value(v), destroyed(destroyed_flag) {}
  ~Item() {
    if (destroyed) *destroyed = true;
  }
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;

  int value;
  bool* destroyed;
};

using List = platform::ObjectList<Item>;
using Ref = std::shared_ptr<Item>;

// Reads the list in order with a second walk, after the walk under test is done.
std::vector<int> Values(List& list) {
  std::vector<int> values;
  list.Walk([&](Item& item) { values.push_back(item.value); });
  return values;
}

// A list of items 1..n, and the handles the test keeps to name them.
struct Fixture {
  explicit Fixture(int n) {
    for (int v = 1; v <= n; ++v) {
      // Held by the list alone, so a removal really lets go.
      auto item = std::make_shared<Item>(v);
      by_value.push_back(item);
      list.Append(std::move(item));
    }
  }
  // Value v sits at index v - 1, which holds only for the items 1..n. Once the item is gone,
  // lock() yields null.
  Item* Get(int value) const { return by_value.at(static_cast<std::size_t>(value - 1)).lock().get(); }
  void Add(int value) {
    auto item = std::make_shared<Item>(value);
    by_value.push_back(item);
    list.Append(std::move(item));
  }

  List list;
  // Weak handles, so the fixture never keeps a removed item alive.
  std::vector<std::weak_ptr<Item>> by_value;
};

struct WalkCase {
  std::string name;
  int size;
  // Called on each visit after the value is recorded; it makes the change under test.
  std::function<void(Fixture&, Item&)> on_visit;
  // The values in the order the walk reached them.
  std::vector<int> visited;
  // The list's contents after the walk, in list order.
  std::vector<int> remaining;
};

TEST(ObjectListWalk, FollowsTheRulesForChangesMadeDuringTheWalk) {
  const std::vector<WalkCase> cases = {
      {"plain walk in list order", 4, [](Fixture&, Item&) {}, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"every object removes itself",
       4,
       [](Fixture& f, Item& item) { f.list.Remove(&item); },
       {1, 2, 3, 4},
       {}},
      {"even objects remove themselves",
       5,
       [](Fixture& f, Item& item) {
         if (item.value % 2 == 0) f.list.Remove(&item);
       },
       {1, 2, 3, 4, 5},
       {1, 3, 5}},
      {"removing an entry ahead skips it",
       4,
       [](Fixture& f, Item& item) {
         // Item 3 is removed before the walk reaches it, so it is never visited.
         if (item.value == 1) f.list.Remove(f.Get(3));
       },
       {1, 2, 4},
       {1, 2, 4}},
      {"removing the next entry, which is the last, ends the walk",
       2,
       [](Fixture& f, Item& item) {
         // With entry 2 gone there is nothing after 1, so the walk ends at once.
         if (item.value == 1) f.list.Remove(f.Get(2));
       },
       {1},
       {1}},
      {"removing an entry already passed",
       3,
       [](Fixture& f, Item& item) {
         // Removing an entry that was already visited changes only what remains.
         if (item.value == 3) f.list.Remove(f.Get(1));
       },
       {1, 2, 3},
       {2, 3}},
      {"append while on the first entry is reached",
       3,
       [](Fixture& f, Item& item) {
         if (item.value == 1) f.Add(10);
       },
       {1, 2, 3, 10},
       {1, 2, 3, 10}},
      {"append while on a middle entry is reached",
       3,
       [](Fixture& f, Item& item) {
         if (item.value == 2) f.Add(10);
       },
       {1, 2, 3, 10},
       {1, 2, 3, 10}},
      {"append while on the last entry waits for the next walk",
       3,
       [](Fixture& f, Item& item) {
         // Appended while the walk stands on the last entry, item 10 is not reached in this walk
         // but is in the list afterwards. Appending on the first or a middle entry, by contrast,
         // is reached.
         if (item.value == 3) f.Add(10);
       },
       {1, 2, 3},
       {1, 2, 3, 10}},
      {"append while on the only entry waits for the next walk",
       1,
       [](Fixture& f, Item& item) {
         if (item.value == 1) f.Add(10);
       },
       {1},
       {1, 10}},
      {"an appended object appending when it is the last",
       2,
       [](Fixture& f, Item& item) {
         // Item 10 is appended while on 1 and so is reached. Item 11 is appended while on 10,
         // which is then the last entry, so it waits.
         if (item.value == 1) f.Add(10);
         if (item.value == 10) f.Add(11);
       },
       {1, 2, 10},
       {1, 2, 10, 11}},
      {"removing itself and appending on a middle entry",
       3,
       [](Fixture& f, Item& item) {
         // Though item 2 removes itself first, appends made while on it are still reached, as from
         // any middle entry.
         if (item.value == 2) {
           f.list.Remove(&item);
           f.Add(10);
           f.Add(11);
         }
       },
       {1, 2, 3, 10, 11},
       {1, 3, 10, 11}},
      {"removing itself and appending on the last entry",
       3,
       [](Fixture& f, Item& item) {
         // On the last entry, the same removal and append leave 10 unvisited.
         if (item.value == 3) {
           f.list.Remove(&item);
           f.Add(10);
         }
       },
       {1, 2, 3},
       {1, 2, 10}},
      {"clear during the walk ends it", 4,
       [](Fixture& f, Item& item) {
         // Clearing on entry 2 ends the walk, so 3 and 4 are never visited.
         if (item.value == 2) f.list.Clear();
       },
       {1, 2},
       {}},
      {"append after a clear in the middle of the walk is reached",
       4,
       [](Fixture& f, Item& item) {
         // After the clear, an append made in the same visit is reached.
         if (item.value == 2) {
           f.list.Clear();
           f.Add(10);
         }
       },
       {1, 2, 10},
       {10}},
  };
  for (const WalkCase& c : cases) {
    // Each case gets a fresh fixture. After the walk, the visited order, remaining contents, Size
    // and Empty must all agree with the case.
    Fixture f(c.size);
    std::vector<int> visited;
    f.list.Walk([&](Item& item) {
      visited.push_back(item.value);
      c.on_visit(f, item);
    });
    EXPECT_EQ(visited, c.visited) << c.name;
    EXPECT_EQ(Values(f.list), c.remaining) << c.name;
    EXPECT_EQ(f.list.Size(), c.remaining.size()) << c.name;
    EXPECT_EQ(f.list.Empty(), c.remaining.empty()) << c.name;
  }
}

TEST(ObjectListWalk, EmptyListVisitsNothing) {
  List list;
  int visits = 0;
  list.Walk([&](Item&) { ++visits; });
  EXPECT_EQ(visits, 0);
  EXPECT_TRUE(list.Empty());
}

TEST(ObjectListWalk, ReturningFalseStopsTheWalk) {
  Fixture f(5);
  std::vector<int> visited;
  f.list.Walk([&](Item& item) {
    visited.push_back(item.value);
    // Returning false on 3 stops the walk there, and stopping removes nothing.
    return item.value != 3;
  });
  EXPECT_EQ(visited, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Values(f.list), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(ObjectListWalk, StoppingRightAfterARemovalLeavesTheListConsistent) {
  Fixture f(4);
  f.list.Walk([&](Item& item) {
    if (item.value == 2) {
      // Removing the current entry and stopping in the same visit must leave the list usable: its
      // size is 3, and a new item lands after 4.
      f.list.Remove(&item);
      return false;
    }
    return true;
  });
  EXPECT_EQ(f.list.Size(), 3u);
  f.Add(5);
  EXPECT_EQ(Values(f.list), (std::vector<int>{1, 3, 4, 5}));
}

TEST(ObjectListWalk, RemovedObjectLivesUntilTheWalkIsDoneWithIt) {
  bool destroyed = false;
  List list;
  list.Append(std::make_shared<Item>(1));
  // Only item 2 records its destruction, and the list is its sole owner.
  list.Append(std::make_shared<Item>(2, &destroyed));
  list.Append(std::make_shared<Item>(3));
  bool alive_after_removal = false;
  int value_after_removal = 0;
  bool destroyed_while_visiting_next = true;
  list.Walk([&](Item& item) {
    if (item.value == 2) {
      list.Remove(&item);
      // Still alive right after Remove, because the walk holds its own reference to the entry it
      // is visiting.
      alive_after_removal = !destroyed;
      item.value = 20;  // the rest of its update still works on it
      value_after_removal = item.value;
    } else if (item.value == 3) {
      // By the time 3 is visited, item 2 must already be destroyed, so the walk keeps no reference
      // past the visit.
      destroyed_while_visiting_next = destroyed;
    }
  });
  EXPECT_TRUE(alive_after_removal);
  EXPECT_EQ(value_after_removal, 20);
  // Released with the walk's last reference, once the walk moved on.
  EXPECT_TRUE(destroyed_while_visiting_next);
  EXPECT_TRUE(destroyed);
}

TEST(ObjectListWalk, ClearedObjectBeingVisitedLivesUntilTheVisitEnds) {
  bool destroyed = false;
  List list;
  list.Append(std::make_shared<Item>(1, &destroyed));
  list.Append(std::make_shared<Item>(2));
  bool alive = false;
  list.Walk([&](Item& item) {
    // Clearing while visiting item 1 drops the list's reference, yet item 1 must live until this
    // callback returns. Item 2 is never visited.
    list.Clear();
    alive = !destroyed && item.value == 1;
  });
  EXPECT_TRUE(alive);
  // Destroyed once the visit ended.
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(list.Empty());
}

TEST(ObjectListWalk, NestedWalksOfTwoListsSeeEachOthersChanges) {
  Fixture outer(2);
  Fixture inner(3);
  std::vector<std::pair<int, int>> pairs;
  outer.list.Walk([&](Item& o) {
    inner.list.Walk([&](Item& i) {
      pairs.emplace_back(o.value, i.value);
      // Removing inner 2 while visiting it still lets the inner walk reach 3. Removing outer 2
      // from inside the inner walk makes the outer walk end after 1, so only three pairs appear.
      if (o.value == 1 && i.value == 2) inner.list.Remove(&i);
      if (o.value == 1 && i.value == 3) outer.list.Remove(outer.Get(2));
    });
  });
  EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {1, 3}}));

  Fixture outer2(2);
  Fixture inner2(2);
  pairs.clear();
  outer2.list.Walk([&](Item& o) {
    inner2.list.Walk([&](Item& i) {
      pairs.emplace_back(o.value, i.value);
      // Removing inner 1 during the first outer visit leaves only 2 for the second outer visit,
      // which gives the pairs (1,1), (1,2), (2,2).
      if (o.value == 1 && i.value == 1) inner2.list.Remove(&i);
    });
  });
  EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {2, 2}}));
  EXPECT_EQ(Values(inner2.list), (std::vector<int>{2}));
}

TEST(ObjectListRemove, TakesOutThatVeryObjectOnly) {
  List list;
  auto first = std::make_shared<Item>(7);
  auto second = std::make_shared<Item>(7);
  auto stranger = std::make_shared<Item>(7);
  list.Append(first);
  list.Append(second);

  // Remove matches by address, not by value: an equal item that was never listed and a null
  // pointer both leave the list unchanged.
  list.Remove(stranger.get());  // equal value, never listed
  list.Remove(nullptr);
  EXPECT_EQ(list.Size(), 2u);

  list.Remove(second.get());
  ASSERT_EQ(list.Size(), 1u);
  std::vector<Item*> left;
  list.Walk([&](Item& item) { left.push_back(&item); });
  EXPECT_EQ(left, (std::vector<Item*>{first.get()}));

  // Removing an item that is no longer listed is also a no-op.
  list.Remove(second.get());  // already gone
  EXPECT_EQ(list.Size(), 1u);
}

TEST(ObjectListRemove, TakesOutOneEntryOfAnObjectListedTwice) {
  List list;
  auto twice = std::make_shared<Item>(1);
  auto other = std::make_shared<Item>(2);
  list.Append(twice);
  list.Append(other);
  list.Append(twice);
  // With one object listed twice, Remove takes out only its first entry, leaving 2 then 1.
  list.Remove(twice.get());
  EXPECT_EQ(Values(list), (std::vector<int>{2, 1}));
  list.Remove(twice.get());
  EXPECT_EQ(Values(list), (std::vector<int>{2}));
}

TEST(ObjectListRemove, ListLetsGoOfRemovedAndClearedObjects) {
  List list;
  auto kept = std::make_shared<Item>(1);
  std::weak_ptr<Item> watch = kept;
  list.Append(kept);
  // use_count includes the list's reference: 2 after Append, back to 1 after Remove, and 1 again
  // after Clear drops two entries at once. The weak handle expiring after reset shows no reference
  // was kept anywhere else.
  EXPECT_EQ(kept.use_count(), 2);
  list.Remove(kept.get());
  EXPECT_EQ(kept.use_count(), 1);
  list.Append(kept);
  list.Append(kept);
  list.Clear();
  EXPECT_EQ(kept.use_count(), 1);
  EXPECT_TRUE(list.Empty());
  kept.reset();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
