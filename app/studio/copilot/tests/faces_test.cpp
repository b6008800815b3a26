// Tool row faces, the footer menus' titles and pill texts, and the persona
// turned into a system prompt.

#include <gtest/gtest.h>

#include "velkor/studio/copilot/dock_faces.hpp"

namespace velkor::studio {
namespace {

using Row = assistant::StudioCopilotModel::ToolRow;
using Face = VantorelToolRowFace;
using account::VantorelGatewayModel;
using account::VantorelModelCatalog;

// Builds a tool row from the fields the face depends on; id, tool and time are fixed. A tick given
// as start, even 0, marks the row as having a region, while leaving it out means none, so the
// optional must not be collapsed into a plain number.
Row row(std::string tier, std::string args, std::optional<bool> ok,
        std::optional<std::string> result, std::optional<int64_t> start = std::nullopt) {
    Row r;
    r.id = "1-c";
    r.tool = "studio_add_clip";
    r.tier = std::move(tier);
    r.argsSummary = std::move(args);
    r.ok = ok;
    r.resultSummary = std::move(result);
    r.regionStart = start;
    r.at = 1700000000;
    return r;
}

// Each case pins a rule at its edge. The args "{}" and "" give no args line, while "{ }" with a
// space is shown, so the comparison is exact. "Perform" with a capital gets the dim tint of an
// unknown tier, so tiers match by case. An empty result gives no line, and an absent ok means the
// tool is still running.
TEST(ToolRowFaceTest, EdgeCaseTable) {
    struct Case {
        Row row;
        bool undoable, undone;
        std::string tint;
        Face::Status status;
        std::optional<std::string> args, result;
        std::string resultColor;
        bool scope;
        Face::Undo undo;
    } cases[] = {
        {row("read", "{}", true, "done"), false, false, "dim", Face::Status::succeeded,
         std::nullopt, "\u2192 done", "dim", false, Face::Undo::none},
        {row("perform", "", false, "boom", 0), true, false, "cyan", Face::Status::failed,
         std::nullopt, "\u2192 boom", "warn", true, Face::Undo::offered},
        {row("manage", "x", std::nullopt, std::nullopt), false, true, "warn", Face::Status::running,
         "x", std::nullopt, "warn", false, Face::Undo::done},
        {row("Perform", "{ }", true, ""), false, false, "dim", Face::Status::succeeded, "{ }",
         std::nullopt, "dim", false, Face::Undo::none},
        {row("unknown", "a", false, std::nullopt, 480), false, false, "dim", Face::Status::failed,
         "a", std::nullopt, "warn", true, Face::Undo::none},
    };
    for (const auto& c : cases) {
        // The second argument selects the action log's form of the row. It is false here, which is
        // why no case may carry a time.
        auto f = tool_row_face(c.row, false, c.undoable, c.undone);
        SCOPED_TRACE(c.row.tier);
        EXPECT_EQ(f.tint, c.tint);
        EXPECT_EQ(f.status, c.status);
        EXPECT_EQ(f.argsLine, c.args);
        EXPECT_EQ(f.resultLine, c.result);
        // The colour is compared where a result line is expected; in the other cases the table's
        // colour is filler and says nothing about the face.
        if (c.result) EXPECT_EQ(f.resultColor, c.resultColor);
        EXPECT_EQ(f.showsScope, c.scope);
        EXPECT_EQ(f.undo, c.undo);
        // The badge is the tier in capitals whatever the tier is: "unknown" becomes "UNKNOWN",
        // although its tint falls back to dim.
        EXPECT_EQ(f.tierBadge, QString::fromStdString(c.row.tier).toUpper().toStdString());
        EXPECT_FALSE(f.time);
    }
}

TEST(ToolRowFaceTest, ActionLogShowsTheTimeWithSeconds) {
    auto r = row("read", "", true, std::nullopt);
    auto f = tool_row_face(r, true, false, false);
    ASSERT_TRUE(f.time);
    // The expected seconds come from the local time of the same instant. 1700000000 lies 20
    // seconds past a full minute, so "20" is looked for. Hours and minutes are left out because
    // they depend on the machine's time zone and format.
    const QTime t = QDateTime::fromSecsSinceEpoch(1700000000).time();
    EXPECT_NE(f.time->find(QString::number(t.second()).rightJustified(2, '0').toStdString()),
              std::string::npos)
        << *f.time;
}

// The fields are filled by position, so the order here has to follow the order of the members in
// VantorelGatewayModel.
VantorelGatewayModel gm(std::string id, std::string name, bool free,
                        std::optional<std::string> label) {
    return {std::move(id), std::move(name), free, std::move(label)};
}

class PickerCatalog : public ::testing::Test {};

TEST(ModelPickerTest, TitlesAndLines) {
    using K = PickerItem::Kind;
    // With no model bound the pill falls back to a generic word; a bound id is shown as it stands,
    // slash included.
    EXPECT_EQ(VantorelDockModelPicker::pillText(""), "Model");
    EXPECT_EQ(VantorelDockModelPicker::pillText("a/b"), "a/b");
    // The check needs the exact id: bound "a" marks model "a", bound "A" does not. Three spaces
    // stand in place of the mark on unchecked lines. A model without a name shows its id, and one
    // without a label gets no dash after it.
    struct Case {
        VantorelGatewayModel m;
        std::string bound, title;
    } cases[] = {
        {gm("a", "Alpha", true, "FREE"), "a", "\u2713 Alpha \u2014 FREE"},
        {gm("a", "Alpha", false, "$1.00 in / $2.00 out /1M"), "A",
         "   Alpha \u2014 $1.00 in / $2.00 out /1M"},
        {gm("a", "", false, std::nullopt), "", "   a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VantorelDockModelPicker::itemTitle(c.m, c.bound), c.title);

    // An empty catalog still offers the refresh item. With a bound model the list grows to three:
    // refresh, a divider and the "Current:" line, so the user can see the binding before any
    // models are fetched.
    VantorelModelCatalog empty;
    auto items = VantorelDockModelPicker::items(empty, "");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "Refresh models");
    items = VantorelDockModelPicker::items(empty, "Gpt");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].kind, K::divider);
    EXPECT_EQ(items[2].title, "Current: Gpt");
}

// Starts from the blank template, so fields not set here keep its defaults. The id is fixed, which
// makes the selection text the same on each run; two agents made by this helper would therefore
// share one id.
chat::ChatAgent custom(std::string name, std::string prompt, std::string instructions) {
    auto a = chat::ChatAgent::blankTemplate();
    a.id = QUuid("{11111111-2222-3333-4444-555555555555}");
    a.name = std::move(name);
    a.systemPrompt = std::move(prompt);
    a.customInstructions = std::move(instructions);
    return a;
}

TEST(AgentPickerTest, TitlesHeadingsAndActiveName) {
    auto locals = chat::ChatAgent::builtIns();
    locals.push_back(custom("Mine", "", ""));
    // A local agent is selected by its UUID in capitals without braces. The item list compares
    // this text exactly, as the lower-case check at the end of the test shows.
    const std::string producer = VantorelDockAgentPicker::selectionText(locals[0]);
    EXPECT_EQ(producer, "7C701E35-39C2-4A03-84E7-E7A8D8F3B201");

    auto items = VantorelDockAgentPicker::items(locals, {}, producer);
    // One heading plus one row for each local agent. With no remote agents their heading is left
    // out too, which the loop below confirms.
    ASSERT_EQ(items.size(), 1 + locals.size());
    EXPECT_EQ(items[0].title, "Studio agents");
    EXPECT_EQ(items[1].title, "\u2713 " + locals[0].name + " \u00b7 studio");
    // A custom agent gets neither the studio suffix nor, while another is selected, a check mark.
    EXPECT_EQ(items.back().title, "   Mine");
    for (const auto& i : items)
        EXPECT_NE(i.title, "Tarvix agents");

    // A remote agent is selected by "tarvix:" followed by its id. It adds two items at the end,
    // its heading and its row, so the heading is the last item but one. The local rows then lose
    // their check, hence the three leading spaces on the producer's row.
    std::vector<assistant::TarvixAgent> remote{{"r1", "Remote One", std::nullopt}};
    items = VantorelDockAgentPicker::items(locals, remote, "tarvix:r1");
    EXPECT_EQ(items[items.size() - 2].title, "Tarvix agents");
    EXPECT_EQ(items.back().title, "\u2713 Remote One \u00b7 Tarvix");
    EXPECT_EQ(items[1].title.substr(0, 3), "   ");

    EXPECT_EQ(VantorelDockAgentPicker::activeName(locals, remote, "tarvix:r1"), "Remote One");
    // When the remote agent is no longer listed, the name falls back to the id behind the prefix,
    // so "tarvix:gone" reads "gone".
    EXPECT_EQ(VantorelDockAgentPicker::activeName(locals, remote, "tarvix:gone"), "gone");
    // The name lookup accepts the UUID in lower case, unlike the check mark in the item list.
    EXPECT_EQ(
        VantorelDockAgentPicker::activeName(locals, remote, "7c701e35-39c2-4a03-84e7-e7a8d8f3b201"),
        "Vantorel");
    // With nothing to look in, the producer's selection still has a name, so the header is never
    // blank for it.
    EXPECT_EQ(VantorelDockAgentPicker::activeName({}, {}, producer), "Vantorel");
    EXPECT_EQ(VantorelDockAgentPicker::activeName(
                  locals, {}, VantorelDockAgentPicker::selectionText(locals.back())),
              "Mine");
    // A lower-case selection checks nothing.
    items = VantorelDockAgentPicker::items(locals, {}, "7c701e35-39c2-4a03-84e7-e7a8d8f3b201");
    for (const auto& i : items)
        EXPECT_FALSE(i.title.starts_with("\u2713")) << i.title;
}

// The built-in producer needs no override and yields nullopt. For a custom agent both texts are
// trimmed first, so "  " and "\n" count as absent and the short form is used. When both have
// content they are joined by one blank line: "\n\nYou mix.\n\n" and "\n\nBe terse.\n\n" become
// "You mix.\n\nBe terse."
TEST(AgentBridgeTest, SystemPromptOverrideCases) {
    EXPECT_EQ(VantorelAgentBridge::systemPromptOverride(chat::ChatAgent::builtIns()[0]),
              std::nullopt);
    const std::string head = "You are \"Mine\" inside Velkor's Music Studio.";
    const std::string longForm =
        " Adopt this persona and follow these instructions while continuing to use the Studio "
        "tools and command bus exactly as Vantorel would:\n\n";
    struct Case {
        std::string prompt, instructions, want;
    } cases[] = {
        {"  ", "\n",
         head + " Keep using the Studio tools and command bus exactly as Vantorel would."},
        {"", "  Be terse.\n", head + longForm + "Be terse."},
        {"\n\nYou mix.\n\n", "\n\nBe terse.\n\n", head + longForm + "You mix.\n\nBe terse."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            VantorelAgentBridge::systemPromptOverride(custom("Mine", c.prompt, c.instructions)),
            c.want);
}

}  // namespace
}  // namespace velkor::studio
