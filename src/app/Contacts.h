#pragma once

#include <QString>

// The author's addresses and the copyright line of the About box, chosen when the program is
// built. An address the build leaves unset is empty.
namespace contacts {

QString authorEmail();
QString authorUrl();
QString copyrightLine();

} // namespace contacts
