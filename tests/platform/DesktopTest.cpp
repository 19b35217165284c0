// The desktop's opener as the program starts it: xdg-open from the search path, whose failure is
// told even though the call returned at once.
#include "platform/Desktop.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// A stand-in xdg-open first on the search path, ending with the given shell command.
class FakeOpener : public ::testing::Test {
protected:
    void SetUp() override {
        path = qgetenv("PATH");
        qputenv("PATH", folder.path("").toLocal8Bit() + ':' + path);
    }
    void TearDown() override { qputenv("PATH", path); }

    void install(const std::string& ending) {
        const QString script = folder.write(
            "xdg-open",
            "#!/bin/sh\nprintf '%s\\n' \"$1\" >>\"$(dirname \"$0\")/opened\"\n" + ending + "\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    std::string opened() const { return folder.read("opened"); }

    permina::testing::TempFolder folder;
    QByteArray path;
};

TEST_F(FakeOpener, anOpenerThatEndsInFailureIsToldAfterTheCallReturned) {
    const struct {
        const char* name;
        std::string ending;
    } cases[] = {
        {"an exit code (a browser that refuses to run as root)", "exit 3"},
        {"a signal", "kill -KILL $$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        install(c.ending);
        QFile::remove(folder.path("opened"));
        int failures = 0;
        const QUrl page = QUrl::fromLocalFile(folder.path("help page.html"));

        EXPECT_TRUE(permina::platform::openWithDesktop(page, [&] { ++failures; }))
            << "the opener was there to take the request";
        QTRY_COMPARE(failures, 1);
        EXPECT_EQ(opened(), page.toEncoded().toStdString() + "\n");
    }
}

} // namespace
