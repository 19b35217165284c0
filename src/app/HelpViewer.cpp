/*
 * Shows a local page in a window and takes over its links, with a label below the page for an
 * address that has to be copied by hand. showPage() sets the page's source, and followLink() later
 * resolves each clicked link against it.
 */
#include "HelpViewer.h"

#include "platform/Desktop.h"

#include <QLabel>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace permina::app {

HelpViewer::HelpViewer(QWidget* parent)
    : QWidget(parent, Qt::Window), page(new QTextBrowser(this)), linkText(new QLabel(this)) {
    setObjectName(QStringLiteral("HelpViewer"));
    // The browser would try to show a web address itself; every link goes through followLink.
    page->setOpenLinks(false);
    connect(page, &QTextBrowser::anchorClicked, this, &HelpViewer::followLink);
    linkText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    linkText->setWordWrap(true);
    linkText->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(page);
    layout->addWidget(linkText);
    resize(720, 640);
}

void HelpViewer::showPage(const QString& path) {
    page->setSource(QUrl::fromLocalFile(path));
    // The title can be read only after setSource() has loaded the page.
    setWindowTitle(page->documentTitle());
    show();
    raise();
    activateWindow();
}

void HelpViewer::followLink(const QUrl& link) {
    const QUrl target = page->source().resolved(link);
    // With the fragments removed, a link such as "#keys" equals the page's own address, so it
    // scrolls instead of leaving the window.
    if (target.adjusted(QUrl::RemoveFragment) == page->source().adjusted(QUrl::RemoveFragment)) {
        page->scrollToAnchor(target.fragment());
        return;
    }
    if (!permina::platform::openWithDesktop(target)) {
        linkText->setText(target.toString());
        linkText->show();
    }
}

} // namespace permina::app
