/*
 * Tests SimDialogs, which answers alerts, save panels and report forms from answers queued in
 * advance. Each kind of dialog has its own queue, taken first in, first out. A button is named by
 * its title and returned as its index. Every dialog run is recorded in shown(). A dialog with no
 * fitting answer falls back to a default and adds a line to unanswered().
 */
#include "Platform/Sim/SimDialogs.h"

#include <gtest/gtest.h>

namespace tw::sim {
namespace {

// "Move" is button 0 and "Not Now" is button 1.
const Alert moveAlert{AlertStyle::informational, "Move?", "Why.", {"Move", "Not Now"}};

// Answers are taken in order, per kind of dialog, and name the button by its title.
TEST(SimDialogs, AnswersAreTakenInOrderByButtonTitle) {
    SimDialogs dialogs;
    dialogs.answerAlert("Not Now");
    dialogs.answerAlert("Move");
    dialogs.answerSavePanel("/tmp/out.zip");
    dialogs.answerReportForm("Send", " a note ", "me@example.com");

    // The save panel gets its answer even though two alert answers were queued before it, because
    // each kind has its own queue.
    EXPECT_EQ(dialogs.runSavePanel({"Save", "r.zip", ContentType::zip}),
              std::filesystem::path("/tmp/out.zip"));
    // The first queued alert answer, "Not Now", gives index 1, and the second, "Move", gives 0.
    EXPECT_EQ(dialogs.runAlert(moveAlert).button, 1u);
    EXPECT_EQ(dialogs.runAlert(moveAlert).button, 0u);
    ReportForm form{{AlertStyle::informational, "Report", "Describe.", {"Send", "Save", "Cancel"}},
                    "Your email"};
    // The typed text is returned exactly as queued, spaces included.
    EXPECT_EQ(dialogs.runReportForm(form), (ReportFormAnswer{0, " a note ", "me@example.com"}));

    EXPECT_TRUE(dialogs.unanswered().empty());
    EXPECT_EQ(dialogs.pendingAnswers(), 0u);
    // shown() keeps the order the dialogs were run in: the save panel, the two alerts, then the
    // report form.
    ASSERT_EQ(dialogs.shown().size(), 4u);
    EXPECT_EQ(std::get<SavePanel>(dialogs.shown()[0]).suggestedName, "r.zip");
    EXPECT_EQ(std::get<ReportForm>(dialogs.shown()[3]), form);
    EXPECT_EQ(dialogs.alerts(), (std::vector<Alert>{moveAlert, moveAlert}));
}

// With no fitting answer the dialog is left by its way out, and the test can see that it came unasked.
TEST(SimDialogs, AnUnscriptedDialogTakesItsWayOutAndIsListed) {
    SimDialogs dialogs;
    // With no answer queued, both two-button dialogs here fall to index 1, their last button. An
    // alert with no buttons gives 0.
    EXPECT_EQ(dialogs.runAlert(moveAlert).button, 1u);
    EXPECT_EQ(dialogs.runAlert({AlertStyle::warning, "Failed", "", {}}).button, 0u);
    dialogs.answerAlert("Maybe");
    // The "Maybe" answer is used up without matching any button, so the default is taken.
    EXPECT_EQ(dialogs.runAlert(moveAlert).button, 1u);
    dialogs.answerReportForm("Nope", "typed", "x@y");
    // A report form whose answer names a missing button takes index 1 and returns empty text.
    EXPECT_EQ(dialogs.runReportForm({{AlertStyle::informational, "R", "", {"Send", "Cancel"}}, ""}),
              (ReportFormAnswer{1, "", ""}));
    EXPECT_EQ(dialogs.runSavePanel({"Save", "r.zip", ContentType::zip}), std::nullopt);
    // Each fallback is listed once, in order, with its reason: no answer at all, or no such
    // button.
    EXPECT_EQ(dialogs.unanswered(),
              (std::vector<std::string>{"no answer for \"Move?\"", "no answer for \"Failed\"",
                                        "no button \"Maybe\" in \"Move?\"", "no button \"Nope\" in \"R\"",
                                        "no answer for the save panel \"r.zip\""}));
}

} // namespace
} // namespace tw::sim
