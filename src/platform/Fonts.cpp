#include "Fonts.h"

#include <QFont>
#include <QStringList>

namespace permina::platform {

void installFormFontSubstitutes() {
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic"),
                                QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic"),
                                QStringLiteral("Droid Sans Fallback")});
}

} // namespace permina::platform
