// The About box's addresses as a build that sets them would have them.
#include "Contacts.h"

namespace contacts {

QString authorEmail() {
    return QStringLiteral("author@permina.test");
}

QString authorUrl() {
    return QStringLiteral("https://permina.test/about/");
}

QString copyrightLine() {
    return QStringLiteral("(C) 2026 Permina developers");
}

} // namespace contacts
