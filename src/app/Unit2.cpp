#include "Unit2.h"

#include "Contacts.h"
#include "Messages.h"
#include "platform/Application.h"
#include "platform/Desktop.h"
#include "platform/Fonts.h"

#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QShowEvent>
#include <QUrl>

#include <utility>

TAboutBox* AboutBox = nullptr;

namespace {

// What the address labels say when the build gave no address.
const QString kNoEmail = QStringLiteral("メールアドレスは設定されていません");
const QString kNoUrl = QStringLiteral("ウェブページは設定されていません");

// A label takes the size of its text and grows to the right from its left edge; a word-wrapping
// label keeps its width and grows downwards.
void autoSize(QLabel* label) {
    if (label->wordWrap()) {
        label->resize(label->width(), label->heightForWidth(label->width()));
    } else {
        label->resize(label->sizeHint());
    }
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    Q_INIT_RESOURCE(resources); // the icon lives in a static library
    setupUi(this);

    // A dialog border: fixed size, a close box, no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(298, 213);

    setFont(permina::platform::formFont());

    Version->setText(QStringLiteral("Ver：" PERMINA_VERSION));
    Copyright->setText(contacts::copyrightLine());
    const QString email = contacts::authorEmail();
    const QString web = contacts::authorUrl();
    Label4->setText(email.isEmpty() ? kNoEmail : email);
    Label5->setText(web.isEmpty() ? kNoUrl : web);
    // An address is a link, blue and underlined; the note that there is none is plain text.
    for (const auto& [link, address] : {std::pair{Label4, email}, std::pair{Label5, web}}) {
        if (address.isEmpty()) {
            QFont plain = link->font();
            plain.setUnderline(false);
            link->setFont(plain);
            continue;
        }
        QPalette palette = link->palette();
        palette.setColor(QPalette::WindowText, Qt::blue);
        link->setPalette(palette);
        link->installEventFilter(this);
    }

    for (QLabel* label : {ProductName, Version, Copyright, Comments, Label4, Label5}) {
        autoSize(label);
    }
    // "E-mail:" and "URL:" stand right before their addresses, whatever the font makes of their
    // widths: they keep their right edge and grow to the left.
    for (QLabel* caption : {Label2, Label3}) {
        const int right = caption->x() + caption->width();
        autoSize(caption);
        caption->move(right - caption->width(), caption->y());
    }
}

// Without an address there is nothing to open. The box has no status line: a link the desktop
// cannot open is told in a message box.
void TAboutBox::Label4Click(QObject* /*Sender*/) {
    const QString email = contacts::authorEmail();
    if (!email.isEmpty() &&
        !permina::platform::openWithDesktop(QUrl(QStringLiteral("MailTo:") + email))) {
        permina::platform::application::showFailure(texts::cannotOpenMail(email));
    }
}

void TAboutBox::Label5Click(QObject* /*Sender*/) {
    const QString web = contacts::authorUrl();
    if (!web.isEmpty() && !permina::platform::openWithDesktop(QUrl(web))) {
        permina::platform::application::showFailure(texts::cannotOpenWebPage(web));
    }
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    // A click is a left-button release over the label that took the press.
    if (event->type() == QEvent::MouseButtonRelease && (watched == Label4 || watched == Label5)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto* label = static_cast<QLabel*>(watched);
        if (mouse->button() == Qt::LeftButton &&
            label->rect().contains(mouse->position().toPoint())) {
            if (watched == Label4) {
                permina::platform::guarded([this] { Label4Click(Label4); });
            } else {
                permina::platform::guarded([this] { Label5Click(Label5); });
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
    // There is no cancel button, so Esc closes nothing; the close box still does.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAboutBox::showEvent(QShowEvent* event) {
    // Centred on the screen the first time; from then on it opens where it was last closed.
    // Placing it marks it as moved, so the dialog does not centre it over its parent again.
    if (!event->spontaneous() && !testAttribute(Qt::WA_Moved)) {
        QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
        if (screen == nullptr) {
            screen = QGuiApplication::primaryScreen();
        }
        if (screen != nullptr) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->geometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
}
