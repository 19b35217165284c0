#include "platform/ListBox.h"

#include "support/TestSupport.h"

#include <QFontInfo>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using permina::core::Encoding;
using permina::core::LyricDocument;
using permina::core::Sheet;
using permina::platform::DocumentSignals;
using permina::platform::ListBox;

namespace {

// A list in a fixed look: the Fusion style and a font of a fixed size, so that its pictures can
// be held to one taken before.
struct FixedList {
    FixedList() {
        box.setStyle(style.get());
        QFont fixed(QStringLiteral("DejaVu Sans"));
        fixed.setPixelSize(13);
        fixed.setHintingPreference(QFont::PreferNoHinting);
        box.setFont(fixed);
        box.Items().show(news);
        box.resize(320, 200);
        box.setFocusPolicy(Qt::NoFocus); // no focus frame that comes and goes with the window
    }
    ~FixedList() { box.setStyle(nullptr); }
    void load(const std::string& file, Encoding encoding = Encoding::Utf8) {
        document.replaceRows(Sheet::fromBytes(file), encoding);
    }
    QImage picture() {
        return box.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    std::unique_ptr<QStyle> style{QStyleFactory::create(QStringLiteral("Fusion"))};
    ListBox box;
    LyricDocument document;
    DocumentSignals news{document};
};

QString goldenPath(const char* name) {
    return QStringLiteral(PERMINA_TEST_DATA "/list/") + QString::fromLatin1(name);
}

} // namespace

// A sheet without ruby is drawn as the list drew it before rows could carry readings: the
// picture was taken with that list, in the fixed look, and every mark it can show is in it.
TEST(ListBoxWithoutRuby, paintsAsBeforeReadingsWereShown) {
    FixedList list;
    if (QFontInfo(list.box.font()).family() != QStringLiteral("DejaVu Sans")) {
        GTEST_SKIP() << "the picture was taken in DejaVu Sans, which this machine lacks";
    }
    list.load("[00:01:00]first [00:01:50]row\r\n\r\n[00:02:00]passed row\r\n[]marked\r\n"
              "[00:03:00]selected\r\n[]a row far too long to be shown whole in the list's width, "
              "cut with an ellipsis\r\n@Title=not ruby\r\nlast\r\n");
    list.box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list.box));
    list.box.setPassedRow(2, 4);
    list.box.setMarkedRow(3);
    list.box.select(4);
    list.box.setUnitMarks(ListBox::UnitMarks{0, 6, 17, 20});
    const QImage now = list.picture();
    const QString path = goldenPath("without-ruby.png");
    if (qEnvironmentVariableIsSet("PERMINA_TAKE_PICTURES")) {
        ASSERT_TRUE(now.save(path));
    }
    const QImage before(path);
    ASSERT_FALSE(before.isNull()) << path.toStdString();
    EXPECT_EQ(now, before.convertToFormat(QImage::Format_RGB32));
}
