#include "Desktop.h"

#include <QDesktopServices>

namespace permina::platform {

namespace {
DesktopOpener& openerStorage() {
    static DesktopOpener opener;
    return opener;
}
} // namespace

void setDesktopOpener(DesktopOpener opener) {
    openerStorage() = std::move(opener);
}

void openWithDesktop(const QUrl& target) {
    if (openerStorage()) {
        openerStorage()(target);
        return;
    }
    QDesktopServices::openUrl(target);
}

} // namespace permina::platform
