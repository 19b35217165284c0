/*
 * Checks where the keyboard focus goes when a control on a form is disabled. Plain Qt hands it to
 * the next control in the tab order; here the form itself must take it, also if its window was
 * inactive at that moment. Other controls and tabbing must stay as usual.
 */
#include "platform/Form.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using permina::platform::Form;

// A form with three buttons in tab order.
struct ThreeButtons {
    ThreeButtons() {
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        // Bound by reference to the pointer, so the loop fills the array; the order of creation is
        // the tab order.
        for (QPushButton*& button : buttons) {
            button = new QPushButton(QStringLiteral("b"));
            layout->addWidget(button);
        }
        form.setCentralWidget(central);
        form.show();
    }
    void activate(QWidget& window) {
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    Form form;
    QPushButton* buttons[3] = {};
};

TEST(Form, aFocusedControlThatIsDisabledLeavesTheFocusToTheFormItself) {
    ThreeButtons f;
    f.activate(f.form);
    f.buttons[1]->setFocus();
    f.buttons[1]->setEnabled(false);
    // The first check asks what the window remembers, the second who really has the focus in the
    // application.
    EXPECT_EQ(f.form.focusWidget(), &f.form);
    EXPECT_EQ(QApplication::focusWidget(), &f.form);
}

TEST(Form, soWhenTheWindowWasInactiveAndIsActivatedAgain) {
    // As after a modal dialog: the command disables its button before the window is active.
    ThreeButtons f;
    f.activate(f.form);
    f.buttons[1]->setFocus();
    QWidget other;
    f.activate(other);
    // The form's window is inactive here, so the change must last until it is activated again.
    f.buttons[1]->setEnabled(false);
    other.hide();
    f.activate(f.form);
    EXPECT_EQ(QApplication::focusWidget(), &f.form);
}

TEST(Form, disablingAnotherControlOrTabbingMovesNothingElse) {
    ThreeButtons f;
    f.activate(f.form);
    f.buttons[0]->setFocus();
    f.buttons[1]->setEnabled(false);
    EXPECT_EQ(QApplication::focusWidget(), f.buttons[0]);
    QTest::keyClick(f.buttons[0], Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), f.buttons[2]); // the disabled one is skipped
    QTest::keyClick(f.buttons[2], Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), f.buttons[0]);
}

} // namespace
