/*
 * Tests for the gateway's shared state. InitialiseState clears the flags and takes its start times
 * from a clock. SetStatusFlag changes one bit of the status byte, copies the byte into the first
 * diagnostic item and calls the display hook with the lock released. LoadChannelSets fetches the
 * three channel sections in a fixed order and replaces all three lists or none; on a reload it
 * keeps the entries of channels whose entry text is unchanged. ChannelSet maps each entry's
 * destination to that of the first entry with the same source item, ignoring case.
 */
#include "gateway/gateway_state.h"

#include <gtest/gtest.h>

#include <cmath>

#include <map>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "tests/support/manual_clock.h"

namespace velkaro {
namespace {

using test::ManualClock;

// Checks both the type and the value, so a Variant of another type that holds the same number is
// not taken for the marker.
bool IsUnsentMarker(const Variant& v) { return v.type() == VT_R8 && v.asReal() == kUnsentMarkerValue; }

// Serves fixed lists per section and records the order of the requests.
struct FakeSections {
  // A section missing from the map is served as an empty list, because operator[] inserts one;
  // this is how AsynchronousLoaded gets a count of 0 below.
  std::map<std::string, std::vector<std::string>> lists;
  // Records every request, the failing one included, so a test can see where fetching stopped.
  std::vector<std::string> requested;
  std::string failing;  // the section whose fetch fails

  // The lambda captures this, so the FakeSections must outlive the fetcher it returns.
  SectionFetcher Fetcher() {
    return [this](const std::string& section, std::vector<std::string>& list) {
      requested.push_back(section);
      // On failure the output list is left as it was.
      if (failing == section) return false;
      list = lists[section];
      return true;
    };
  }
};

TEST(GatewayState, InitialiseStateGivesTheStartValues) {
  GatewayState state;
  // Each field is set to the opposite of its start value, so the checks below prove a reset rather
  // than the constructor's defaults.
  state.SendLoaded = state.SendAsyncSync = state.WriteLoaded = state.WriteAsyncSync = true;
  state.FirstValuesRead = true;
  state.AwaitFirstValues = false;
  state.StatusFlags = 0x1F;
  state.GroupsCreated = true;
  // A fixed clock lets StartTime and StartSteady be compared exactly with what the clock reports.
  const ManualClock clock(ManualClock::At(2026, 3, 4, 5, 6, 7, 8));

  InitialiseState(state, clock);

  EXPECT_TRUE(state.AwaitFirstValues);
  EXPECT_FALSE(state.SendLoaded || state.SendAsyncSync || state.WriteLoaded || state.WriteAsyncSync);
  EXPECT_FALSE(state.FirstValuesRead);
  EXPECT_FALSE(state.GroupsCreated);
  EXPECT_EQ(state.StatusFlags, 0);
  EXPECT_EQ(state.StartTime, clock.Now());
  EXPECT_EQ(state.StartSteady, clock.SteadyNow());
  EXPECT_EQ(state.GroupsReady, 0);
  EXPECT_EQ(state.OwnUptime, 0.0);
  EXPECT_EQ(state.PeerUptime, 0.0);
}

TEST(GatewayState, SetStatusFlagPublishesTheByteAndRefreshesOnEveryCall) {
  GatewayState state;
  // The status byte goes only to the first item; the second item, Heartbeat, must stay empty
  // (checked below).
  SizeDiagnosticSet(state, {"Gateway.Status=0", "Gateway.Heartbeat=0"});
  std::vector<uint8_t> shown;
  state.OnStatusDisplay = [&](uint8_t flags) {
    // The display runs outside the lock: a frame build may proceed meanwhile.
    EXPECT_TRUE(state.ExchangeLock.IsFree());
    shown.push_back(flags);
  };

  // Setting TcpConnected alone shows 0x04, and adding OpcConnected gives 0x0C, so OpcConnected is
  // the 0x08 bit that remains after TcpConnected is cleared.
  SetStatusFlag(state, StatusFlag::TcpConnected, true);
  SetStatusFlag(state, StatusFlag::OpcConnected, true);
  EXPECT_EQ(state.StatusFlags, 0x0C);
  EXPECT_EQ(state.Diagnostic.DiagnosticTable[0].Value.type(), VT_UI1);
  EXPECT_EQ(state.Diagnostic.DiagnosticTable[0].Value.asUnsigned(), 12u);

  // Emptying the item, then setting a flag that is already on, shows that the byte is written
  // again even when it does not change. The display is called for it too, hence 0x0C twice in the
  // list below.
  state.Diagnostic.DiagnosticTable[0].Value = Variant();
  SetStatusFlag(state, StatusFlag::OpcConnected, true);  // already set
  EXPECT_EQ(state.Diagnostic.DiagnosticTable[0].Value.asUnsigned(), 12u);

  SetStatusFlag(state, StatusFlag::TcpConnected, false);
  EXPECT_EQ(state.StatusFlags, Bit(StatusFlag::OpcConnected));
  EXPECT_EQ(state.Diagnostic.DiagnosticTable[0].Value.asUnsigned(), 8u);
  EXPECT_TRUE(state.Diagnostic.DiagnosticTable[1].Value.isEmpty());
  // Four calls give four display calls: one for each call, whether or not the byte changed.
  EXPECT_EQ(shown, (std::vector<uint8_t>{0x04, 0x0C, 0x0C, 0x08}));
}

TEST(GatewayState, SetStatusFlagWithoutDiagnosticItemsChangesOnlyTheByte) {
  GatewayState state;
  // With an empty diagnostic set, SetStatusFlag must not touch DiagnosticTable[0]; only the byte
  // changes.
  SizeDiagnosticSet(state, {});
  SetStatusFlag(state, StatusFlag::OwnIniChannels, true);
  EXPECT_EQ(state.StatusFlags, Bit(StatusFlag::OwnIniChannels));
  EXPECT_TRUE(state.Diagnostic.DiagnosticTable.empty());
  EXPECT_EQ(state.Diagnostic.Count, 0u);
}

// The rule these cases trace: if TcpReadError is set after the call, AwaitFirstValues becomes
// true, whatever bit changed. Clearing OpcConnected with the error standing re-arms it, while
// clearing the error itself leaves it false.
TEST(GatewayState, AStandingReadErrorReArmsTheAlignmentWhicheverBitChanges) {
  struct Case {
    uint8_t before;
    StatusFlag flag;
    bool on;
    bool awaitAfter;
  };
  const Case cases[] = {
      {Bit(StatusFlag::TcpReadError), StatusFlag::OpcConnected, false, true},
      {0, StatusFlag::OpcConnected, false, false},
      {0, StatusFlag::TcpReadError, true, true},
      {Bit(StatusFlag::TcpReadError), StatusFlag::TcpReadError, false, false},
  };
  for (const auto& c : cases) {
    GatewayState state;
    state.StatusFlags = c.before;
    state.AwaitFirstValues = false;
    SetStatusFlag(state, c.flag, c.on);
    EXPECT_EQ(state.AwaitFirstValues, c.awaitAfter) << int(c.before) << " " << int(Bit(c.flag)) << " " << c.on;
  }
}

TEST(GatewayState, LoadChannelSetsFetchesEachKindInOrderAndSizesTheTables) {
  GatewayState state;
  FakeSections sections;
  sections.lists["Asynchronous"] = {"A1=B1", "A2=B2", "A3=B3"};
  sections.lists["Synchronous"] = {"S=T"};

  // The fetcher is called in the order Asynchronous, AsynchronousLoaded, Synchronous; only
  // Asynchronous and Synchronous have lists here.
  EXPECT_TRUE(LoadChannelSets(state, sections.Fetcher()));

  EXPECT_EQ(sections.requested, (std::vector<std::string>{"Asynchronous", "AsynchronousLoaded", "Synchronous"}));
  const struct {
    ChannelKind kind;
    uint32_t count;
  } expected[] = {{ChannelKind::Asynchronous, 3}, {ChannelKind::AsynchronousLoaded, 0}, {ChannelKind::Synchronous, 1}};
  for (const auto& e : expected) {
    const ChannelSet& set = state.Channels(e.kind);
    EXPECT_EQ(set.Count, e.count) << SectionName(e.kind);
    ASSERT_EQ(set.List.size(), e.count);
    ASSERT_EQ(set.LocalTable.size(), e.count);
    ASSERT_EQ(set.IncomingTable.size(), e.count);
    ASSERT_EQ(set.SentTable.size(), e.count);
    // A new channel starts with the unsent marker as its received and sent value, Changed at 0, an
    // empty local value and no read handle.
    for (uint32_t i = 0; i < e.count; ++i) {
      EXPECT_EQ(set.IncomingTable[i].Value, kUnsentMarkerValue);
      EXPECT_EQ(set.IncomingTable[i].Changed, 0);
      EXPECT_TRUE(IsUnsentMarker(set.SentValue(i)));
      EXPECT_TRUE(set.LocalTable[i].Value.isEmpty());
      EXPECT_EQ(set.LocalTable[i].ReadHandle, 0u);
    }
  }
  // The destination of "A3=B3" is the text after the '='.
  EXPECT_EQ(state.Asynchronous.DestinationItem(2), "B3");
}

TEST(GatewayState, ListsAreTakenAllThreeOrNotAtAll) {
  // Each kind fails in turn, so a failure in the first, middle and last fetch must all leave the
  // state untouched.
  for (const ChannelKind failing : kChannelKinds) {
    GatewayState state;
    FakeSections sections;
    sections.lists["Asynchronous"] = {"A=1", "B=2"};
    sections.lists["Synchronous"] = {"S=T"};
    ASSERT_TRUE(LoadChannelSets(state, sections.Fetcher()));
    // A received value and a sent value are planted so that any reset of the tables would show.
    state.Asynchronous.IncomingTable[1] = IncomingEntry{5.0, 1};
    state.Synchronous.SetSentValue(0, Variant::I4(6));

    // All three sections now serve a different list, so applying even one of them before the
    // failure would be caught.
    for (const ChannelKind kind : kChannelKinds) sections.lists[SectionName(kind)] = {"X=1", "Y=2", "Z=3"};
    sections.failing = SectionName(failing);
    sections.requested.clear();
    EXPECT_FALSE(LoadChannelSets(state, sections.Fetcher())) << sections.failing;

    // Fetching stops at the failing section: it is the last one requested.
    EXPECT_EQ(sections.requested.back(), sections.failing);  // nothing fetched after the failure
    EXPECT_EQ(state.Asynchronous.List, (std::vector<std::string>{"A=1", "B=2"})) << sections.failing;
    EXPECT_EQ(state.AsynchronousLoaded.Count, 0u) << sections.failing;
    EXPECT_EQ(state.Synchronous.Count, 1u) << sections.failing;
    EXPECT_EQ(state.Asynchronous.IncomingTable[1].Changed, 1) << sections.failing;
    EXPECT_TRUE(SameValue(state.Synchronous.SentValue(0), Variant::I4(6))) << sections.failing;
  }
}

TEST(GatewayState, ReloadKeepsTheEntriesOfUnchangedChannelsAndResetsTheRest) {
  GatewayState state;
  FakeSections sections;
  sections.lists["Asynchronous"] = {"A=1", "B=2", "C=3"};
  EXPECT_TRUE(LoadChannelSets(state, sections.Fetcher()));
  ChannelSet& set = state.Asynchronous;
  for (uint32_t i = 0; i < 3; ++i) {
    set.LocalTable[i].ReadHandle = 100 + i;
    set.LocalTable[i].WriteHandle = 200 + i;
    set.SetLocalValue(i, Variant::I4(static_cast<int32_t>(i) + 10));
    set.IncomingTable[i] = IncomingEntry{5.0, 1};
    set.SetSentValue(i, Variant::I4(6));
  }
  EXPECT_TRUE(set.ReportNotNumber(1));  // the report stands until a number goes out

  // Shrinking to two entries and then growing to four makes C=3, at index 2, come back as a new
  // channel rather than as the old one.
  sections.lists["Asynchronous"] = {"A=1", "B=2"};
  EXPECT_TRUE(LoadChannelSets(state, sections.Fetcher()));
  ASSERT_EQ(set.Count, 2u);
  sections.lists["Asynchronous"] = {"A=1", "B=2", "C=3", "D=4"};
  EXPECT_TRUE(LoadChannelSets(state, sections.Fetcher()));

  ASSERT_EQ(set.Count, 4u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(set.LocalTable[i].Value.asSigned(), 10 + i);
    // Numbers[i].Local holds the local value as a double: 10.0 and 11.0 for the kept channels.
    EXPECT_EQ(set.Numbers[i].Local, 10.0 + i);
    EXPECT_EQ(set.LocalTable[i].ReadHandle, 100 + i);
    EXPECT_EQ(set.LocalTable[i].WriteHandle, 200 + i);
  }
  for (uint32_t i = 2; i < 4; ++i) {
    EXPECT_TRUE(set.LocalTable[i].Value.isEmpty()) << i;  // dropped by the shorter list
    EXPECT_TRUE(std::isnan(set.Numbers[i].Local)) << i;  // empty: the frame builder looks at the Variant
    EXPECT_EQ(set.LocalTable[i].ReadHandle, 0u);
  }
  // Entries the same as before keep the waiting received value and what was sent; C=3 was
  // dropped by the shorter list and comes back as a new channel.
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(set.IncomingTable[i].Value, 5.0);
    EXPECT_EQ(set.IncomingTable[i].Changed, 1);
    EXPECT_TRUE(SameValue(set.SentValue(i), Variant::I4(6))) << i;
    // The not-a-number report that was raised for index 1 survives the reload, along with the rest
    // of that entry.
    EXPECT_EQ(set.SentTable[i].NotNumberReported, i == 1) << i;
  }
  for (uint32_t i = 2; i < 4; ++i) {
    EXPECT_EQ(set.IncomingTable[i].Value, kUnsentMarkerValue) << i;
    EXPECT_EQ(set.IncomingTable[i].Changed, 0);
    EXPECT_TRUE(IsUnsentMarker(set.SentValue(i))) << i;
    EXPECT_FALSE(set.SentTable[i].NotNumberReported);
  }
}

TEST(GatewayState, AReloadResetsTheEntriesOfChannelsThatChanged) {
  GatewayState state;
  FakeSections sections;
  sections.lists["Asynchronous"] = {"A=1", "B=2"};
  EXPECT_TRUE(LoadChannelSets(state, sections.Fetcher()));
  ChannelSet& set = state.Asynchronous;
  for (uint32_t i = 0; i < 2; ++i) {
    set.IncomingTable[i] = IncomingEntry{5.0, 1};
    set.SetSentValue(i, Variant::I4(6));
  }

  // B keeps its source item but its entry text changes, and that is enough for index 1 to be
  // reset. A=1 is identical and keeps what it had.
  sections.lists["Asynchronous"] = {"A=1", "B=3"};
  EXPECT_TRUE(LoadChannelSets(state, sections.Fetcher()));

  EXPECT_EQ(set.IncomingTable[0].Changed, 1);
  EXPECT_TRUE(SameValue(set.SentValue(0), Variant::I4(6)));
  EXPECT_EQ(set.IncomingTable[1].Value, kUnsentMarkerValue);
  EXPECT_EQ(set.IncomingTable[1].Changed, 0);
  EXPECT_TRUE(IsUnsentMarker(set.SentValue(1)));
}

struct ItemCase {
  const char* name;
  // Entries are written in UTF-8 and converted with W1251 before they reach the ChannelSet; the
  // expected sources and destinations are converted the same way.
  std::vector<std::string> utf8List;
  std::vector<std::string> sources;
  std::vector<std::string> destinations;
};

TEST(GatewayState, SourceAndDestinationItemsFollowTheFirstEntryOfASourceItem) {
  // Each case checks that the source item is the text before the first '='. It also checks that
  // every entry whose source matches an earlier one without regard to case, Cyrillic Ё/ё included,
  // takes the first entry's destination. An entry without '=' is all source, with an empty
  // destination.
  const ItemCase cases[] = {
      {"distinct", {"A=X", "B=Y"}, {"A", "B"}, {"X", "Y"}},
      {"same source, other case", {"A=X", "a=Y"}, {"A", "a"}, {"X", "X"}},
      {"Cyrillic case", {"Насос.Ёмкость=Приёмник", "НАСОС.ёМКОСТЬ=Другой"}, {"Насос.Ёмкость", "НАСОС.ёМКОСТЬ"},
       {"Приёмник", "Приёмник"}},
      {"later duplicate", {"A=X", "B=Y", "b=Z", "B=W"}, {"A", "B", "b", "B"}, {"X", "Y", "Y", "Y"}},
      {"equals in destination", {"A=X=1"}, {"A"}, {"X=1"}},
      {"no equals sign", {"Lonely"}, {"Lonely"}, {""}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> list;
    for (const auto& entry : c.utf8List) list.push_back(W1251(entry));
    ChannelSet indexed;
    indexed.SetList(list);
    // Here the list is assigned without SetList, and DestinationItem must still give the same
    // answers as for the indexed set.
    ChannelSet assignedDirectly;
    assignedDirectly.List = list;
    for (uint32_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(indexed.SourceItem(i), W1251(c.sources[i])) << c.name << " " << i;
      EXPECT_EQ(indexed.DestinationItem(i), W1251(c.destinations[i])) << c.name << " " << i;
      EXPECT_EQ(assignedDirectly.DestinationItem(i), W1251(c.destinations[i])) << c.name << " " << i;
    }
  }
}

TEST(GatewayState, DestinationItemsOfALargeListPointAtFirstEntries) {
  constexpr uint32_t kChannels = 200000;
  std::vector<std::string> list;
  list.reserve(kChannels);
  for (uint32_t i = 0; i < kChannels; ++i)
    list.push_back((i % 2 ? "tag" : "TAG") + std::to_string(i / 2) + "=D" + std::to_string(i));
  ChannelSet set;
  set.SetList(std::move(list));
  // ASSERT stops at the first mismatch instead of reporting up to 200000 failures.
  for (uint32_t i = 0; i < kChannels; ++i) ASSERT_EQ(set.DestinationItem(i), "D" + std::to_string(i - i % 2));
}

TEST(GatewayState, SizeDiagnosticSetTakesTheEntriesAsItems) {
  GatewayState state;
  // Diagnostic entries become items named by the text before the '='; their values start empty.
  SizeDiagnosticSet(state, {"A=1", "B=2"});
  EXPECT_EQ(state.Diagnostic.Count, 2u);
  ASSERT_EQ(state.Diagnostic.DiagnosticTable.size(), 2u);
  EXPECT_EQ(state.Diagnostic.Item(0), "A");
  EXPECT_EQ(state.Diagnostic.Item(1), "B");
  EXPECT_TRUE(state.Diagnostic.DiagnosticTable[0].Value.isEmpty());
}

TEST(GatewayState, NamesMarkerAndKinds) {
  EXPECT_STREQ(SectionName(ChannelKind::Asynchronous), "Asynchronous");
  EXPECT_STREQ(SectionName(ChannelKind::AsynchronousLoaded), "AsynchronousLoaded");
  EXPECT_STREQ(SectionName(ChannelKind::Synchronous), "Synchronous");
  EXPECT_TRUE(IsUnsentMarker(UnsentMarker()));
  GatewayState state;
  EXPECT_EQ(&state.Channels(ChannelKind::Asynchronous), &state.Asynchronous);
  EXPECT_EQ(&state.Channels(ChannelKind::AsynchronousLoaded), &state.AsynchronousLoaded);
  // The const overload of Channels returns the same members as the non-const one.
  EXPECT_EQ(&std::as_const(state).Channels(ChannelKind::Synchronous), &state.Synchronous);
}

TEST(GatewayState, UptimeCountsSteadyTimeFromTheStartWhateverTheWallClockDoes) {
  GatewayState state;
  ManualClock clock(ManualClock::At(2026, 12, 31, 23, 59, 0));
  InitialiseState(state, clock);
  clock.Advance(std::chrono::seconds(30));
  // Uptime is in milliseconds, counted from StartSteady: 30 s after the start gives 30000.0.
  EXPECT_EQ(Uptime(state, clock.SteadyNow()), 30000.0);
  clock.Advance(std::chrono::seconds(31));  // 00:00:01 on 1 January
  EXPECT_EQ(Uptime(state, clock.SteadyNow()), 61000.0);
  // Set moves only the wall time here, so the uptime stays at 61000.0 after the clock goes back an
  // hour.
  clock.Set(ManualClock::At(2026, 12, 31, 23, 0, 0));  // the wall clock an hour back
  EXPECT_EQ(Uptime(state, clock.SteadyNow()), 61000.0);
}

}  // namespace
}  // namespace velkaro
