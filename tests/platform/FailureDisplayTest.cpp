/*
 * Checks that a failure message reaches the user's message box as literal text. A helper raises
 * the real modal box, and a timer that runs in the box's own event loop finds it, copies what it
 * shows and presses OK, which lets the helper return. The test then compares that copy with the
 * expected text, formats, caption, icon and button count.
 */
#include "platform/Application.h"
#include "platform/Failure.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace permina::platform;

// What the real failure box showed.
struct ShownBox {
    QString caption;
    QString text;
    // Starts as AutoText, not the expected PlainText, so a box that was never read fails the test.
    Qt::TextFormat boxFormat = Qt::AutoText;
    Qt::TextFormat labelFormat = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
};

// Shows one failure in the real box and reads the box back before pressing its OK button.
ShownBox showInTheRealBox(const QString& message) {
    ShownBox shown;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A tick can come before the box is up; it is dropped, and the next one looks again 10 ms
        // later.
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        poll.stop();
        shown.caption = box->windowTitle();
        shown.boxFormat = box->textFormat();
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            shown.text = label->text();
            shown.labelFormat = label->textFormat();
        }
        shown.icon = box->icon();
        shown.buttons = static_cast<int>(box->buttons().size());
        box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    QTimer::singleShot(10000, [] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            box->close(); // never hang the run
        }
    });
    application::showFailure(message);
    return shown;
}

TEST(FailureDisplay, showsAFileNameThatLooksLikeMarkupAsItIs) {
    application::setFailureDisplay({});
    application::setTitle(QStringLiteral("ペルミナ"));
    // As rich text the tags would vanish and &amp; would turn into &, so each name tells the two
    // formats apart.
    for (const QString& name : {QStringLiteral("<h1>x</h1>"), QStringLiteral("<b>成功</b>"),
                                QStringLiteral("a &amp; b.txt")}) {
        SCOPED_TRACE(name.toStdString());
        const ShownBox shown = showInTheRealBox(permina::texts::cannotOpenFile(name));
        EXPECT_EQ(shown.text, QStringLiteral("ファイル %1 は開けません.").arg(name));
        EXPECT_EQ(shown.boxFormat, Qt::PlainText);
        EXPECT_EQ(shown.labelFormat, Qt::PlainText);
        EXPECT_EQ(shown.caption, QStringLiteral("ペルミナ"));
        EXPECT_EQ(shown.icon, QMessageBox::Critical);
        EXPECT_EQ(shown.buttons, 1);
    }
}

} // namespace
