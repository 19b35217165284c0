#include "Unit2.h"
#include "platform/Desktop.h"
#include "support/TestSupport.h"

#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A build without the author's addresses: the labels say so in plain text, in place of a link
// that leads nowhere, and clicking them opens nothing.
TEST(AboutBoxWithoutAddresses, labelsSaySoAndOpenNothing) {
    permina::testing::RecordedFailures failures;
    std::vector<QUrl> opened;
    permina::platform::setDesktopOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    TAboutBox box;
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));

    EXPECT_EQ(box.Label4->text(), "メールアドレスは設定されていません");
    EXPECT_EQ(box.Label5->text(), "ウェブページは設定されていません");
    for (QLabel* label : {box.Label4, box.Label5}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_EQ(label->x(), 57);
        EXPECT_EQ(label->size(), label->sizeHint());
        EXPECT_LE(label->x() + label->width(), box.Panel1->width()) << "the text fits the panel";
        EXPECT_FALSE(label->text().contains("example"));
        // Plain text as the captions beside: no link's blue or underline.
        EXPECT_FALSE(label->font().underline());
        EXPECT_EQ(label->palette().color(QPalette::WindowText),
                  box.Label2->palette().color(QPalette::WindowText));
        QTest::mouseClick(label, Qt::LeftButton);
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(failures.texts.isEmpty()) << failures.texts.join(" | ").toStdString();
    EXPECT_TRUE(box.isVisible());
    // The rest of the box is as in any build.
    EXPECT_EQ(box.Version->text(), "Ver：1.000");
    EXPECT_EQ(box.Label2->text(), "E-mail:");
    EXPECT_EQ(box.Label3->text(), "URL:");
    permina::platform::setDesktopOpener({});
}

} // namespace
