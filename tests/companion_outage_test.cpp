#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "CompanionOutage.h"

namespace {

using Change = CompanionOutage::Change;
using Report = CompanionOutage::Report;

enum class Event { Down, Up, Late };

/// One thing that happens to the sender, and what must be decided for it.
struct Step {
    Event event;
    std::string context;  // unused for Late
    Report report;        // unused for Late
    Change change;
    std::optional<std::string> alert;
};

constexpr Report kOk = Report::Delivered;
constexpr Report kNo = Report::Refused;
const std::optional<std::string> kNone;

TEST(CompanionOutage, DecisionsOverSequencesOfSends) {
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"companion listens: nothing to say",
         {{Event::Down, "a", kOk, Change::None, kNone},
          {Event::Up, "a", kOk, Change::None, kNone}}},
        {"refused press: one alert for down and up, one change",
         {{Event::Down, "a", kNo, Change::Began, "a"}, {Event::Up, "a", kNo, Change::None, kNone}}},
        {"every refused press has its alert, the outage begins once",
         {{Event::Down, "a", kNo, Change::Began, "a"},
          {Event::Up, "a", kNo, Change::None, kNone},
          {Event::Down, "a", kNo, Change::None, "a"},
          {Event::Up, "a", kNo, Change::None, kNone},
          {Event::Down, "b", kNo, Change::None, "b"},
          {Event::Up, "b", kNo, Change::None, kNone}}},
        {"refusal found only by the release: the alert still comes, once",
         {{Event::Down, "a", kOk, Change::None, kNone},
          {Event::Up, "a", kNo, Change::Began, "a"},
          {Event::Down, "a", kNo, Change::None, "a"}}},
        {"late refusal of a press: alert for it, none for its release",
         {{Event::Down, "a", kOk, Change::None, kNone},
          {Event::Late, "", kOk, Change::Began, "a"},
          {Event::Up, "a", kNo, Change::None, kNone}}},
        {"late refusal after the press's own alert adds nothing",
         {{Event::Down, "a", kNo, Change::Began, "a"},
          {Event::Late, "", kOk, Change::None, kNone},
          {Event::Up, "a", kNo, Change::None, kNone},
          {Event::Late, "", kOk, Change::None, kNone}}},
        {"late refusal of a release alerts once",
         {{Event::Down, "a", kOk, Change::None, kNone},
          {Event::Up, "a", kOk, Change::None, kNone},
          {Event::Late, "", kOk, Change::Began, "a"},
          {Event::Late, "", kOk, Change::None, kNone}}},
        {"companion back: one change, no alert; gone again: it all comes back",
         {{Event::Down, "a", kNo, Change::Began, "a"},
          {Event::Up, "a", kOk, Change::Ended, kNone},
          {Event::Down, "a", kOk, Change::None, kNone},
          {Event::Up, "a", kOk, Change::None, kNone},
          {Event::Down, "b", kNo, Change::Began, "b"},
          {Event::Up, "b", kNo, Change::None, kNone}}},
        {"keys held together keep their own alerts",
         {{Event::Down, "a", kNo, Change::Began, "a"},
          {Event::Down, "b", kNo, Change::None, "b"},
          {Event::Up, "a", kNo, Change::None, kNone},
          {Event::Up, "b", kNo, Change::None, kNone}}},
        {"a release without its press is a press of its own",
         {{Event::Up, "a", kNo, Change::Began, "a"}, {Event::Up, "a", kNo, Change::None, "a"}}},
        {"a refusal before anything was sent is not ours",
         {{Event::Late, "", kOk, Change::None, kNone},
          {Event::Down, "a", kOk, Change::None, kNone}}},
        {"empty context is a key like any other",
         {{Event::Down, "", kNo, Change::Began, ""}, {Event::Up, "", kNo, Change::None, kNone}}},
    };
    for (const auto& sequence : cases) {
        SCOPED_TRACE(sequence.name);
        CompanionOutage outage;
        for (std::size_t index = 0; index < sequence.steps.size(); ++index) {
            SCOPED_TRACE("step " + std::to_string(index));
            const Step& step = sequence.steps[index];
            const CompanionOutage::Decision decision =
                step.event == Event::Late
                    ? outage.RefusedLater()
                    : outage.Sent(step.context, step.event == Event::Down, step.report);
            EXPECT_EQ(decision.change, step.change);
            EXPECT_EQ(decision.alert, step.alert);
        }
    }
}

TEST(CompanionOutage, ActiveFromTheFirstRefusalUntilADelivery) {
    CompanionOutage outage;
    EXPECT_FALSE(outage.Active());
    outage.Sent("a", true, Report::Refused);
    EXPECT_TRUE(outage.Active());
    outage.Sent("a", false, Report::Refused);
    EXPECT_TRUE(outage.Active());
    outage.Sent("a", true, Report::Delivered);
    EXPECT_FALSE(outage.Active());
    outage.RefusedLater();
    EXPECT_TRUE(outage.Active());
}

}  // namespace
