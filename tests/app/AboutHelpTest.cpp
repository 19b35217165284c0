/*
 * Drives the About box, the program's images and the help commands through real windows with
 * simulated clicks and keys. What the desktop is asked to open goes through one replaceable
 * opener, and the answer a test gives it picks the branch taken: opened, or told to the user in a
 * box, in the status line or in the program's own help window. A modal box blocks whoever opens
 * it, so the steps for an open box are handed over beforehand, to runModal or to a single-shot
 * timer, and leave their findings in locals that are checked once the box has closed.
 */
#include "FormFixture.h"
#include "support/ModalDialog.h"

#include "HelpViewer.h"
#include "Unit2.h"
#include "platform/Desktop.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

// The images are compiled into a static library; this registers them with the resource system.
static void loadProgramResources() {
    // The macro declares the initialiser in the scope where it stands, so this function has to
    // stay outside any namespace; moved into the one below, it would name a function that does not
    // exist and fail to link.
    Q_INIT_RESOURCE(resources);
}

namespace {

using permina::app::HelpViewer;

using permina::testing::FormFixture;
using permina::testing::ModalRun;
using permina::testing::runModal;
using permina::testing::waitUntil;

// Records what would be opened through the desktop, for as long as it lives. `desktopOpens`
// says whether the desktop has a program for it.
class RecordedOpens {
public:
    // The lambda holds `this` and reads desktopOpens at each call, so a test can change the answer
    // halfway through.
    RecordedOpens() {
        permina::platform::setDesktopOpener([this](const QUrl& url) {
            urls.push_back(url);
            return desktopOpens;
        });
    }
    // Replaces the lambda before the members go; left in place, it would write into a destroyed
    // object at the next open.
    ~RecordedOpens() { permina::platform::setDesktopOpener({}); }
    // A copy would keep a list of its own while the opener still fed the first object, and
    // whichever died first would end the recording for both.
    RecordedOpens(const RecordedOpens&) = delete;
    RecordedOpens& operator=(const RecordedOpens&) = delete;

    // In the order of the requests, repeats and refused ones included, so comparing the whole list
    // also catches an open too many.
    std::vector<QUrl> urls;
    bool desktopOpens = true;
};

// --- The About box on its own ------------------------------------------------------------------

TEST(AboutBox, formDescriptionGivesCaptionSizeAndControls) {
    TAboutBox box;
    EXPECT_EQ(box.windowTitle(), "バージョン情報");
    EXPECT_EQ(box.size(), QSize(298, 213));
    // Equal minimum and maximum pin the size: the window cannot be resized.
    EXPECT_EQ(box.minimumSize(), QSize(298, 213));
    EXPECT_EQ(box.maximumSize(), QSize(298, 213));
    const Qt::WindowFlags flags = box.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(box.font().pixelSize(), 12);

    EXPECT_EQ(box.Panel1->parentWidget(), &box);
    EXPECT_EQ(box.Panel1->geometry(), QRect(8, 8, 281, 161));
    EXPECT_EQ(box.Panel1->frameShape(), QFrame::Box);
    EXPECT_EQ(box.Panel1->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(box.ProgramIcon->geometry(), QRect(15, 17, 32, 32));
    EXPECT_TRUE(box.ProgramIcon->hasScaledContents());
    // Scaled contents stretch a picture of any size to the label, so the geometry alone would not
    // show a wrong image.
    EXPECT_EQ(box.ProgramIcon->pixmap().size(), QSize(32, 32));
    EXPECT_EQ(box.OKButton->parentWidget(), &box);
    EXPECT_EQ(box.OKButton->geometry(), QRect(111, 180, 75, 25));
    EXPECT_EQ(box.OKButton->text(), "OK");

    // Labels take the size of their text and grow to the right from where the form puts them;
    // "E-mail:" and "URL:" grow to the left instead, so that each ends right before its address.
    const struct {
        QLabel* label;
        // In the coordinates of Panel1, the labels' parent, not of the box.
        QPoint topLeft;
        QString text; // empty: a build setting, checked below
    } labels[] = {
        {box.ProductName, {147, 14}, "ペルミナ"},
        {box.Version, {213, 30}, "Ver：1.000"},
        {box.Copyright, {105, 46}, {}},
        {box.Comments, {5, 76}, "ご意見ご感想はこちらまで"},
        {box.Label2, {box.Label2->x(), 92}, "E-mail:"},
        {box.Label3, {box.Label3->x(), 106}, "URL:"},
        {box.Label4, {57, 91}, {}},
        {box.Label5, {57, 106}, {}},
    };
    for (const auto& l : labels) {
        SCOPED_TRACE(l.label->objectName().toStdString());
        EXPECT_EQ(l.label->parentWidget(), box.Panel1);
        // Label2 and Label3 give their own x as the expected one, so for them this tests y alone;
        // their right edge is checked after the loop.
        EXPECT_EQ(l.label->pos(), l.topLeft);
        if (!l.text.isEmpty()) {
            EXPECT_EQ(l.label->text(), l.text);
        }
        EXPECT_FALSE(l.label->text().isEmpty());
        if (l.label->wordWrap()) {
            // A wrapped label has a fixed width of 134, and its height follows from how the text
            // breaks at that width; sizeHint would not describe it.
            EXPECT_EQ(l.label->size(), QSize(134, l.label->heightForWidth(134)));
        } else {
            EXPECT_EQ(l.label->size(), l.label->sizeHint());
        }
        // Holds for the two address labels too: they look like links but show no pointing hand.
        EXPECT_EQ(l.label->cursor().shape(), Qt::ArrowCursor);
    }
    EXPECT_TRUE(box.Comments->wordWrap());
    for (QLabel* caption : {box.Label2, box.Label3}) {
        // The addresses start at x = 57, so a right edge of 55 leaves a gap of two pixels whatever
        // width the font gives the caption.
        EXPECT_EQ(caption->x() + caption->width(), 55) << caption->objectName().toStdString();
    }

    // The addresses are build settings, so their form is tested and not their value: an @ in one,
    // a web scheme in the other.
    EXPECT_TRUE(box.Label4->text().contains('@'));
    const QUrl web(box.Label5->text());
    EXPECT_TRUE(web.isValid());
    EXPECT_TRUE(web.scheme() == "http" || web.scheme() == "https") << web.toString().toStdString();
    for (QLabel* link : {box.Label4, box.Label5}) {
        SCOPED_TRACE(link->objectName().toStdString());
        EXPECT_TRUE(link->font().underline());
        // The underline needs a font set on the label itself, which must still agree with the box
        // in family and size.
        EXPECT_EQ(link->font().family(), box.font().family());
        EXPECT_EQ(link->font().pixelSize(), 12);
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
    }
    EXPECT_NE(box.Label2->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_FALSE(box.Label2->font().underline());
}

TEST(AboutBox, okIsTheDefaultButtonAndTheOnlyTabStop) {
    TAboutBox box;
    EXPECT_TRUE(box.OKButton->isDefault());
    for (QWidget* child : box.findChildren<QWidget*>()) {
        // Tab focus is one bit of the policy. The mask drops the others, so a child that takes
        // focus by a click alone still counts as no tab stop.
        EXPECT_EQ(child->focusPolicy() & Qt::TabFocus, child == box.OKButton ? Qt::TabFocus : 0)
            << child->objectName().toStdString();
    }

    bool focusedOnShow = false;
    bool focusedAfterTab = false;
    runModal(box, [&] {
        focusedOnShow = waitUntil([&] { return box.OKButton->hasFocus(); });
        // With a single tab stop, Tab goes round to the same button, so the focus must still be
        // there afterwards.
        QTest::keyClick(box.OKButton, Qt::Key_Tab);
        focusedAfterTab = box.OKButton->hasFocus();
    });
    EXPECT_TRUE(focusedOnShow);
    EXPECT_TRUE(focusedAfterTab);
}

TEST(AboutBox, closesByOkEnterSpaceAndCloseBoxButNotByEsc) {
    // One box serves all the cases: closing hides it and leaves the object ready to be shown
    // again.
    TAboutBox box;
    const struct {
        const char* how;
        std::function<void()> act;
        bool closes;
    } cases[] = {
        {"OK clicked", [&] { QTest::mouseClick(box.OKButton, Qt::LeftButton); }, true},
        {"Enter", [&] { QTest::keyClick(box.OKButton, Qt::Key_Return); }, true},
        {"Space", [&] { QTest::keyClick(box.OKButton, Qt::Key_Space); }, true},
        {"close box", [&] { box.close(); }, true},
        {"Esc", [&] { QTest::keyClick(box.OKButton, Qt::Key_Escape); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        bool wasOpen = false;
        const ModalRun run = runModal(box, [&] {
            // Keys are sent once the button has the focus, so a case cannot fail merely because
            // the window was still opening.
            wasOpen = waitUntil([&] { return box.OKButton->hasFocus(); });
            c.act();
        });
        EXPECT_TRUE(wasOpen);
        // For Esc `closes` is false, so the box must still have been open when the action ended
        // and the helper had to close it.
        EXPECT_EQ(run.closedByTest, !c.closes);
        EXPECT_FALSE(box.isVisible());
    }
}

TEST(AboutBox, addressLabelsOpenTheirAddressesAndLeaveTheBoxOpen) {
    RecordedOpens opens;
    TAboutBox box;
    // Read before the captions are overwritten below, since the expected addresses are built from
    // these copies.
    const QString email = box.Label4->text();
    const QString web = box.Label5->text();

    bool openAfterLinks = false;
    const ModalRun run = runModal(box, [&] {
        QTest::mouseClick(box.Label4, Qt::LeftButton);
        QTest::mouseClick(box.Label5, Qt::LeftButton);
        QTest::mouseClick(box.Label4, Qt::RightButton); // not a click
        // The handlers keep their own copies of the addresses, not the captions.
        box.Label4->setText(QStringLiteral("someone@else.invalid"));
        box.Label5->setText(QStringLiteral("https://else.invalid/"));
        QTest::mouseClick(box.Label4, Qt::LeftButton);
        QTest::mouseClick(box.Label5, Qt::LeftButton);
        // Lets anything the clicks have queued run first, so that a delayed close would show in
        // the next line.
        QCoreApplication::processEvents();
        openAfterLinks = box.isVisible();
        QTest::mouseClick(box.OKButton, Qt::LeftButton);
    });
    EXPECT_TRUE(openAfterLinks);
    EXPECT_FALSE(run.closedByTest);

    // QUrl turns the scheme into lower case, so "MailTo:" compares equal to "mailto:"; the address
    // becomes the path.
    const QUrl mail(QStringLiteral("MailTo:") + email);
    EXPECT_EQ(mail.scheme(), "mailto");
    EXPECT_EQ(mail.path(), email);
    // Two opens before the captions changed and two after, with the same addresses; the right
    // click adds none.
    EXPECT_EQ(opens.urls, (std::vector<QUrl>{mail, QUrl(web), mail, QUrl(web)}));
}

TEST(AboutBox, firstShownCentredOnTheScreenThenWhereItWasLeft) {
    QWidget owner; // a small window in a corner, so centring over it would show
    owner.setGeometry(0, 0, 120, 90);
    owner.show();
    // Qt centres a dialog over its parent by default, which is what this box must not do.
    TAboutBox box(&owner);
    QScreen* screen = owner.screen();
    ASSERT_NE(screen, nullptr);

    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QPoint offCentre = box.frameGeometry().center() - screen->geometry().center();
    // Allows for rounding to whole pixels: one off in x and one in y add up to 2.
    EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << "," << offCentre.y();

    // The user drags it elsewhere: the system moves the window, not the program.
    const QPoint dragged = box.pos() + QPoint(-150, 70);
    // For a top-level widget pos() includes the frame, so it is the frame that is placed. The move
    // goes through the window system and reaches the widget later, hence the wait.
    box.windowHandle()->setFramePosition(dragged);
    ASSERT_TRUE(waitUntil([&] { return box.pos() == dragged; }));
    // Hides the box but keeps the object, so the second show must not centre it again.
    box.accept();

    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_EQ(box.pos(), dragged);
    box.accept();
}

// --- Images ------------------------------------------------------------------------------------

TEST(ProgramImages, loadAtTheirSizesOnATransparentBackground) {
    loadProgramResources();
    const struct {
        const char* path;
        int size;
        QRgb mark; // a colour the picture must hold
    } images[] = {
        {":/stopwatch.xpm", 32, qRgb(0xFF, 0xFF, 0xC0)}, // the pale yellow face
        {":/help.xpm", 16, qRgb(0xE0, 0x00, 0x00)},
        {":/about.xpm", 16, qRgb(0xE0, 0x00, 0x00)},
    };
    for (const auto& i : images) {
        SCOPED_TRACE(i.path);
        // In ARGB32 every pixel reads as 0xAARRGGBB, whatever the file's own format, which the
        // comparisons below rely on. An image that failed to load stays null and is caught next.
        const QImage image =
            QImage(QString::fromLatin1(i.path)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(i.size, i.size));
        EXPECT_EQ(qAlpha(image.pixel(0, i.size - 1)), 0); // bottom-left: background
        bool hasMark = false;
        bool hasBlack = false;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                hasMark = hasMark || image.pixel(x, y) == (i.mark | 0xFF000000u);
                // The alpha byte counts: a transparent pixel of 0x00000000 is not taken for black.
                hasBlack = hasBlack || image.pixel(x, y) == 0xFF000000u;
            }
        }
        EXPECT_TRUE(hasMark);
        EXPECT_TRUE(hasBlack);
    }
}

// --- Help and About from the main window -------------------------------------------------------

class HelpAndAbout : public FormFixture {
protected:
    // gtest builds a new fixture object for each test, so no recorded opens carry over from one to
    // the next.
    RecordedOpens opens;
};

TEST_F(HelpAndAbout, helpIsLookedForBesideTheExecutable) {
    // The slash at the end belongs to the value; the tests that set HelpFolder add it as well.
    EXPECT_EQ(form->HelpFolder, QDir(QCoreApplication::applicationDirPath()).absolutePath() + "/");
}

TEST_F(HelpAndAbout, helpPageOpensOnlyWhenAFileLiesThere) {
    // Each case gets its own folder, named by its number; `prepare` puts "help.html" there.
    const auto aFile = [&](const QString& page) { folder.write(page, "<html></html>"); };
    const struct {
        const char* what;
        // Takes a path relative to the test's folder, such as "1/help.html", and resolves it
        // through `folder`.
        std::function<void(const QString& page)> prepare;
        bool desktopOpens; // whether the desktop has a program for the page
        bool asked;        // whether the desktop is asked to open it
    } cases[] = {
        {"a file", aFile, true, true},
        {"a file, nothing to open it with", aFile, false, true},
        {"nothing", [](const QString&) {}, true, false},
        {"a folder", [&](const QString& page) { QDir().mkpath(folder.path(page)); }, true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        opens.urls.clear();
        opens.desktopOpens = c.desktopOpens;
        // Runs from "1" to "4". In a shared folder the file of the first case would still be there
        // when "nothing" is tried.
        const QString caseFolder = QString::number(++n);
        ASSERT_TRUE(QDir().mkpath(folder.path(caseFolder)));
        c.prepare(caseFolder + "/help.html");
        form->HelpFolder = folder.path(caseFolder) + "/";
        // A marker: if it is still there after the click, the program wrote nothing to the status
        // line.
        form->Status(QStringLiteral("前の表示"));

        click(form->SpeedButton1);

        if (c.asked) {
            const QUrl page = QUrl::fromLocalFile(folder.path(caseFolder + "/help.html"));
            EXPECT_EQ(opens.urls, std::vector<QUrl>{page});
        } else {
            EXPECT_TRUE(opens.urls.empty());
        }
        // The marker survives in the first case alone. A refusal by the desktop, a missing page
        // and a folder of that name all end in the same message.
        EXPECT_EQ(status(), c.asked && c.desktopOpens ? "前の表示" : "ヘルプファイルを開けません");
        EXPECT_TRUE(failures.texts.isEmpty());
    }
}

TEST_F(HelpAndAbout, aLinkTheDesktopCannotOpenIsToldInABoxAndTheAboutBoxStaysOpen) {
    opens.desktopOpens = false;
    const QString email = AboutBox->Label4->text();
    const QString web = AboutBox->Label5->text();
    bool openAfterLinks = false;
    // Queued before the click on SpeedButton2, which does not return until the box is closed; the
    // wait covers the timer firing before the box is up.
    QTimer::singleShot(0, AboutBox, [&] {
        waitUntil([] { return AboutBox->isVisible(); });
        QTest::mouseClick(AboutBox->Label4, Qt::LeftButton);
        QTest::mouseClick(AboutBox->Label5, Qt::LeftButton);
        QCoreApplication::processEvents();
        openAfterLinks = AboutBox->isVisible();
        QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton);
    });
    form->Status(QStringLiteral("前の表示"));
    click(form->SpeedButton2);

    EXPECT_TRUE(openAfterLinks);
    EXPECT_EQ(opens.urls.size(), 2U);
    // One message for each failed link, in the order of the clicks, with the address in it so that
    // the user can still use it by hand.
    EXPECT_EQ(
        failures.texts,
        QStringList({"メールソフトを起動できません。" + email + " までメールでお送りください.",
                     "Web ブラウザを起動できません。" + web + " をブラウザで開いてください."}));
    EXPECT_EQ(failures.captions, QStringList({"ペルミナ", "ペルミナ"}));
    // The failure was told in a box, so the status line keeps the marker.
    EXPECT_EQ(status(), "前の表示");
}

// Searches the form's object tree: null until a viewer has been made, and a closed viewer is found
// too as long as it exists.
HelpViewer* helpWindowOf(TForm1& form) {
    return form.findChild<HelpViewer*>();
}

TEST_F(HelpAndAbout, f1OpensHelpAsTheHelpButtonDoesWhereverTheFocusIs) {
    folder.write("help.html", "<html></html>");
    form->HelpFolder = QFileInfo(folder.path("help.html")).absolutePath() + "/";
    const QUrl page = QUrl::fromLocalFile(folder.path("help.html"));
    // The key goes to the focused child and not to the form, so F1 has to get past a list that
    // handles keys of its own as well as past buttons.
    for (QWidget* focus : std::initializer_list<QWidget*>{form->lylic, form->start, form->save}) {
        SCOPED_TRACE(focus->objectName().toStdString());
        opens.urls.clear();
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_F1);
        EXPECT_EQ(opens.urls, std::vector<QUrl>{page});
    }
}

TEST_F(HelpAndAbout, helpTheDesktopCannotOpenShowsInAWindowOfTheProgramsOwn) {
    form->HelpFolder = QFileInfo(QStringLiteral(PERMINA_HELP_PAGE)).absolutePath() + "/";

    // The desktop opens it: no window of ours.
    click(form->SpeedButton1);
    ASSERT_EQ(opens.urls.size(), 1U);
    EXPECT_EQ(helpWindowOf(*form), nullptr);

    // Nothing opens it: the page shows in our own window, by the button and by F1 alike, and
    // it stays one window.
    opens.desktopOpens = false;
    click(form->SpeedButton1);
    HelpViewer* viewer = helpWindowOf(*form);
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer));
    // It is a child of the form in ownership, yet a window of its own on the screen.
    EXPECT_TRUE(viewer->isWindow());
    EXPECT_EQ(viewer->windowTitle(), "ペルミナ ヘルプ");
    const QString text = viewer->page->toPlainText();
    EXPECT_TRUE(text.contains("キー操作")) << "the page itself, rendered";
    EXPECT_FALSE(text.contains("<h2")) << "rendered, not shown as source";
    // The status line still reports that the desktop could not open the page, although the viewer
    // now shows it.
    EXPECT_EQ(status(), "ヘルプファイルを開けません");
    EXPECT_TRUE(failures.texts.isEmpty());

    // Closing must only hide the viewer: the same pointer is used again below.
    viewer->close();
    // The viewer may have taken the activation. The form gets it back before the key is sent, and
    // the wait is needed because the window system grants it later.
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form->lylic, Qt::Key_F1);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(form->findChildren<HelpViewer*>().size(), 1);
}

TEST_F(HelpAndAbout, linksInTheOwnHelpWindowMoveWithinThePageOrGoOutOrShowTheirAddress) {
    form->HelpFolder = QFileInfo(QStringLiteral(PERMINA_HELP_PAGE)).absolutePath() + "/";
    opens.desktopOpens = false;
    click(form->SpeedButton1);
    HelpViewer* viewer = helpWindowOf(*form);
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    // Drops the failed request for the page itself, so that the lists below hold nothing but
    // links.
    opens.urls.clear();

    // A link within the page moves there; the desktop is not asked.
    QScrollBar* scroll = viewer->page->verticalScrollBar();
    ASSERT_EQ(scroll->value(), 0);
    // Emitting the signal stands in for a click without having to find the link on the page.
    // Starting from 0, any value above it proves the move.
    emit viewer->page->anchorClicked(QUrl("#notes"));
    EXPECT_GT(scroll->value(), 0);
    EXPECT_TRUE(opens.urls.empty());
    // isHidden() tells whether the label itself was hidden, apart from whether its window is
    // visible.
    EXPECT_TRUE(viewer->linkText->isHidden());

    // An address elsewhere goes to the desktop; where that fails, it is shown to be copied.
    const QUrl web("https://example.org/lyrics");
    opens.desktopOpens = true;
    emit viewer->page->anchorClicked(web);
    EXPECT_EQ(opens.urls, std::vector<QUrl>{web});
    EXPECT_TRUE(viewer->linkText->isHidden());
    opens.desktopOpens = false;
    // The same address as before; the desktop's answer is all that has changed, so that alone must
    // bring up the text.
    emit viewer->page->anchorClicked(web);
    EXPECT_FALSE(viewer->linkText->isHidden());
    EXPECT_EQ(viewer->linkText->text(), web.toString());
    EXPECT_TRUE(viewer->linkText->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_TRUE(failures.texts.isEmpty());
}

TEST_F(HelpAndAbout, aboutIsModalWhileTheStopwatchKeepsCounting) {
    click(form->start);
    ASSERT_EQ(status(), "測定開始");
    const QPoint stopInWindow = form->stop->mapTo(form.get(), form->stop->rect().center());
    const auto clickStopAsTheUserWould = [&] {
        // Sent to the native window and not to the button: this way Qt applies modality, while an
        // event handed straight to the widget would get past it.
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, stopInWindow);
        QCoreApplication::processEvents();
    };

    QWidget* modal = nullptr;
    bool refreshedUnderTheBox = false;
    QTimer::singleShot(0, AboutBox, [&] {
        waitUntil([] { return AboutBox->isVisible(); });
        modal = QApplication::activeModalWidget();
        ticks.advance(2500);
        // 2500 ms after the start read as 2 seconds and 50 hundredths. The label is refreshed from
        // the event loop, so the text is waited for.
        refreshedUnderTheBox = waitUntil([&] { return form->time->text() == "[00:02:50]"; });
        clickStopAsTheUserWould(); // the main window takes no input now
        QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton);
    });
    click(form->SpeedButton2);

    EXPECT_EQ(modal, AboutBox);
    EXPECT_TRUE(refreshedUnderTheBox);
    EXPECT_FALSE(AboutBox->isVisible());
    // Had the click on the stop button got through, this would read "停止中".
    EXPECT_EQ(status(), "測定開始");
    EXPECT_TRUE(form->stop->isEnabled());

    // The same click at the same point now works, which shows that the modal box, and not a wrong
    // position, held back the first one.
    clickStopAsTheUserWould(); // and takes it again once the box is closed
    EXPECT_EQ(status(), "停止中");
}

TEST_F(HelpAndAbout, aboutShowsTheSameBoxEveryTime) {
    // Turns null if the box is destroyed, so a new box made at the same address could not pass for
    // the old one.
    const QPointer<TAboutBox> box = AboutBox;
    std::vector<QWidget*> shown;
    std::vector<QStringList> contents;
    for (int i = 0; i < 2; ++i) {
        QTimer::singleShot(0, AboutBox, [&] {
            waitUntil([] { return AboutBox->isVisible(); });
            shown.push_back(QApplication::activeModalWidget());
            QStringList texts;
            for (QLabel* label : AboutBox->Panel1->findChildren<QLabel*>()) {
                texts << label->text();
            }
            contents.push_back(texts);
            QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton);
        });
        click(form->SpeedButton2);
    }
    ASSERT_FALSE(box.isNull());
    EXPECT_EQ(shown, (std::vector<QWidget*>{box.data(), box.data()}));
    ASSERT_EQ(contents.size(), 2U);
    // The labels come in the order of the object tree, so the texts are compared position by
    // position.
    EXPECT_EQ(contents[0], contents[1]);
    EXPECT_TRUE(failures.texts.isEmpty());
}

} // namespace
