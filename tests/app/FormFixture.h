#pragma once

#include "Startup.h"
#include "Unit1.h"
#include "Unit2.h"
#include "platform/OpenDialog.h"
#include "platform/Questions.h"
#include "support/SheetRows.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace permina::testing {

using permina::app::InitialiseApplication;

// The enabled flags of the buttons.
struct ButtonFlags {
    bool start = false, stop = false, reset = false, lap = false;
    bool load = false, save = false, reload = false, clear = false;
    bool operator==(const ButtonFlags&) const = default;
};
// The states of the lyric file, with the clock idle. "Path only" (a path whose load failed) shows
// the buttons of "no file".
inline constexpr ButtonFlags kNoFileButtons{.start = true, .load = true};
inline constexpr ButtonFlags kPathOnlyButtons = kNoFileButtons;
inline constexpr ButtonFlags kFileCurrentButtons{
    .start = true, .save = true, .reload = true, .clear = true};

// The real main window, shown headless, with the clock, the failure display and the open dialog
// under the test's control. Every test starts as the program does: no file, clock idle.
class FormFixture : public ::testing::Test {
public:
    using Flags = ButtonFlags;
    static constexpr Flags kNoFile = kNoFileButtons;
    static constexpr Flags kPathOnly = kPathOnlyButtons;
    static constexpr Flags kFileCurrent = kFileCurrentButtons;

protected:
    void SetUp() override {
        InitialiseApplication();
        LyricFileName.clear();
        platform::OpenDialog::setRunner([this](QWidget*, const platform::OpenDialog::Request& r) {
            dialogRequests.push_back(r);
            std::optional<platform::OpenDialog::Answer> answer;
            if (!dialogAnswers.empty()) {
                answer = dialogAnswers.front();
                dialogAnswers.erase(dialogAnswers.begin());
            }
            return answer;
        });
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        AboutBox = new TAboutBox(form.get());
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    void TearDown() override {
        form.reset();
        AboutBox = nullptr;
        Form1 = nullptr;
        LyricFileName.clear();
        platform::OpenDialog::setRunner({});
    }

    QString status() const { return form->StatusBar1->currentMessage(); }
    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // The next answers of the open dialog; an empty optional is a cancel.
    void answerDialog(const QString& fileName, int filterIndex = 1) {
        dialogAnswers.push_back({fileName, filterIndex});
    }

    std::vector<std::string> rows() const { return rowsOf(form->lylic->Items().sheet()); }

    // The answers to the next questions (see platform::Question); nothing is a cancel.
    static constexpr int kSave = 0;
    static constexpr int kOverwrite = 0;
    static constexpr int kDiscard = 1;
    void answerQuestion(std::optional<int> answer) { answers.push_back(answer); }

    Flags flags() const {
        return {form->start->isEnabled(),  form->stop->isEnabled(), form->reset->isEnabled(),
                form->lap->isEnabled(),    form->load->isEnabled(), form->save->isEnabled(),
                form->reload->isEnabled(), form->clear->isEnabled()};
    }

    FakeTicks ticks{1000};
    RecordedFailures failures;
    TempFolder folder;
    std::vector<platform::OpenDialog::Answer> dialogAnswers;
    std::vector<platform::OpenDialog::Request> dialogRequests;
    ScriptedAnswers scripted;
    std::vector<std::optional<int>>& answers = scripted.answers;
    std::vector<platform::Question>& questions = scripted.questions;
    std::unique_ptr<TForm1> form;
};

inline void PrintTo(const ButtonFlags& f, std::ostream* out) {
    *out << "{start " << f.start << ", stop " << f.stop << ", reset " << f.reset << ", lap "
         << f.lap << ", load " << f.load << ", save " << f.save << ", reload " << f.reload
         << ", clear " << f.clear << "}";
}

} // namespace permina::testing
